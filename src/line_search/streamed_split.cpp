#include "line_search/streamed_split.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "line_search/split_search.hpp"
#include "util/cpu_pool.hpp"
#include "util/task_group.hpp"

namespace line_search {

namespace split_parts = file_model::split_parts;

std::expected<StreamPlan, std::string> plan_pieces(const std::filesystem::path& path,
                                                   const file_model::line_index::LineIndex& index, std::uint64_t from,
                                                   std::uint64_t to, std::uint64_t chunk) {
  auto fd = open_searched_file(path);
  if (!fd) return std::unexpected(fd.error());
  return plan_open(std::move(*fd), index, from, to, chunk);
}

StreamPlan plan_open(util::UniqueFd fd, const file_model::line_index::LineIndex& index, std::uint64_t from,
                     std::uint64_t to, std::uint64_t chunk) {
  StreamPlan plan;
  plan.fd = std::move(fd);
  plan.index = &index;
  to = std::min(to, index.size());
  const std::uint64_t max_bytes = std::max<std::uint64_t>(1, std::min(kPieceBytes, split_parts::min_part_bytes()));
  for (std::uint64_t at = from; at < to;) {
    std::uint64_t chunk_end = std::min(to, at + kPieceLines);
    if (chunk != 0) chunk_end = std::min(chunk_end, (at / chunk + 1) * chunk);
    // The last line that still starts within max_bytes of the piece's start
    // ends it; a piece holds at least one line.
    const std::uint64_t limit = index.offset(at) + max_bytes;
    std::uint64_t lo = at + 1, hi = chunk_end;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (index.offset(mid) < limit) lo = mid + 1;
      else hi = mid;
    }
    plan.pieces.push_back({at, lo});
    at = lo;
  }
  if (plan.pieces.empty()) plan.pieces.push_back({from, std::max(from, to)});
  plan.workers = std::max<std::size_t>(1, std::min(split_parts::thread_count(), plan.pieces.size()));
  return plan;
}

namespace {

// One worker: the pieces all on the caller's thread, each handed on as soon
// as it is done.
std::expected<void, std::string> run_inline(const StreamPlan& plan, const PieceWork& work, const PieceTake& take) {
  file_model::line_blocks::LineBlocks blocks(plan.fd.get(), *plan.index, plan.pieces[0].from, plan.pieces[0].to);
  for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
    blocks.restart(plan.pieces[i].from, plan.pieces[i].to);
    if (auto r = work(0, i, blocks); !r) return r;
    if (!take(i)) break;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> run_streamed(const StreamPlan& plan, std::size_t ahead, const PieceWork& work,
                                              const PieceTake& take) {
  const std::size_t n = plan.pieces.size();
  if (n == 0) return {};
  if (plan.workers <= 1 || n == 1) return run_inline(plan, work, take);
  ahead = std::max<std::size_t>(ahead, 1);

  struct Done {
    bool ended = false;
    std::optional<std::string> error;
    std::exception_ptr thrown;
  };
  std::vector<Done> done(n);
  std::mutex mu;
  std::condition_variable to_caller, to_workers;
  std::size_t next = 0;   // the next piece a worker begins
  std::size_t taken = 0;  // pieces handed on so far
  bool stop = false;
  // Who sleeps: wakes are sent only to a thread that waits for them (a
  // wake of a sleeping thread costs as much as searching a small piece).
  std::size_t idle_workers = 0;
  std::size_t caller_waits_for = SIZE_MAX;

  // Piece i searched by worker w; true when it failed.
  auto search = [&](std::size_t w, std::size_t i, file_model::line_blocks::LineBlocks& blocks) {
    Done result;
    try {
      blocks.restart(plan.pieces[i].from, plan.pieces[i].to);
      if (auto r = work(w, i, blocks); !r) result.error = std::move(r.error());
    } catch (...) {
      result.thrown = std::current_exception();
    }
    const bool failed = result.error || result.thrown;
    bool wanted = false;
    {
      std::lock_guard lock(mu);
      result.ended = true;
      done[i] = std::move(result);
      wanted = caller_waits_for == i;
    }
    if (wanted) to_caller.notify_one();
    return failed;
  };

  // Workers 1.. run on the CPU pool; the caller is worker 0 and searches a
  // piece itself when it is the next it needs and no worker has begun it.
  const std::function<void(std::size_t)> worker = [&](std::size_t w) {
    std::optional<file_model::line_blocks::LineBlocks> blocks;
    try {
      blocks.emplace(plan.fd.get(), *plan.index, plan.pieces[0].from, plan.pieces[0].to);
    } catch (...) {
      return;  // no memory for its buffer: the others and the caller go on
    }
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mu);
        ++idle_workers;
        to_workers.wait(lock, [&] { return stop || next >= n || next < taken + ahead; });
        --idle_workers;
        if (stop || next >= n) return;
        i = next++;
      }
      if (search(w, i, *blocks)) return;  // no piece after a failed one is handed on
    }
  };
  util::thread_pool::TaskGroup workers(*util::thread_pool::cpu_pool());
  workers.offer(1, plan.workers - 1, worker);
  std::optional<file_model::line_blocks::LineBlocks> own;

  std::expected<void, std::string> answer;
  std::exception_ptr thrown;
  for (std::size_t i = 0; i < n; ++i) {
    bool mine = false;
    {
      std::unique_lock lock(mu);
      if (!done[i].ended && next == i) {
        next = i + 1;
        mine = true;
      } else {
        caller_waits_for = i;
        to_caller.wait(lock, [&] { return done[i].ended; });
        caller_waits_for = SIZE_MAX;
      }
    }
    if (mine) {
      try {
        if (!own) own.emplace(plan.fd.get(), *plan.index, plan.pieces[i].from, plan.pieces[i].to);
      } catch (...) {
        std::lock_guard lock(mu);
        done[i].ended = true;
        done[i].thrown = std::current_exception();
      }
      if (own) search(0, i, *own);
    }
    if (done[i].thrown) {
      thrown = done[i].thrown;
      break;
    }
    if (done[i].error) {
      answer = std::unexpected(std::move(*done[i].error));
      break;
    }
    bool go = true;
    try {
      go = take(i);
    } catch (...) {
      thrown = std::current_exception();
      go = false;
    }
    bool wake = false;
    {
      std::lock_guard lock(mu);
      taken = i + 1;
      if (!go) stop = true;
      wake = idle_workers > 0;
    }
    // One more piece may begin: one worker is enough, unless all stop.
    if (!go) to_workers.notify_all();
    else if (wake) to_workers.notify_one();
    if (!go) break;
  }
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  to_workers.notify_all();
  workers.wait();
  if (thrown) std::rethrow_exception(thrown);
  return answer;
}

}  // namespace line_search
