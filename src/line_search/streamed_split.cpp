#include "line_search/streamed_split.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "file_model/regular_file.hpp"
#include "util/cpu_pool.hpp"
#include "util/task_group.hpp"

namespace line_search {

namespace split_parts = file_model::split_parts;
using file_model::line_blocks::LineBlocks;

std::expected<util::UniqueFd, std::string> open_searched_file(const std::filesystem::path& path) {
  auto fd = file_model::regular_file::open_regular(path);
  if (!fd) return std::unexpected(fmt::format("Failed to open file: {}", file_model::regular_file::open_error(fd.error())));
  return std::move(*fd);
}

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

// How long a worker without room waits before it may leave its thread.
constexpr std::chrono::milliseconds kLeaveAfter{2};

// One worker: the pieces all on the caller's thread, each handed on as soon
// as it is done.
std::expected<void, std::string> run_inline(const StreamPlan& plan, const PieceWork& work, const PieceTake& take) {
  LineBlocks blocks(plan.fd.get(), *plan.index, plan.pieces[0].from, plan.pieces[0].to);
  for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
    blocks.restart(plan.pieces[i].from, plan.pieces[i].to);
    if (auto r = work(0, i, blocks); !r) return r;
    if (!take(i)) break;
  }
  return {};
}

// One run on several workers: what the caller and the workers share, under
// one lock. Wakes are sent only to a thread that waits for them (a wake of a
// sleeping thread costs as much as searching a small piece).
class StreamRun {
 public:
  StreamRun(const StreamPlan& plan, std::size_t ahead, const PieceWork& work, const PieceTake& take)
      : plan_(plan), n_(plan.pieces.size()), ahead_(std::max<std::size_t>(ahead, 1)), work_(work), take_(take),
        done_(n_) {}

  std::expected<void, std::string> run() {
    // Workers 1.. run on the CPU pool; the caller is worker 0 and searches a
    // piece itself when it is the next it needs and no worker has begun it.
    const std::function<void(std::size_t)> worker = [this](std::size_t) { work_loop(); };
    util::thread_pool::TaskGroup workers(*pool_);
    worker_ = &worker;
    workers_ = &workers;
    for (std::size_t w = plan_.workers - 1; w >= 1; --w) free_ids_.push_back(w);
    blocks_.resize(plan_.workers);
    workers.offer(1, plan_.workers - 1, worker);
  std::expected<void, std::string> answer;
    std::exception_ptr thrown;
    for (std::size_t i = 0; i < n_; ++i) {
      await(i);
      if (done_[i].thrown) {
        thrown = done_[i].thrown;
        break;
      }
      if (done_[i].error) {
        answer = std::unexpected(std::move(*done_[i].error));
        break;
      }
      if (!hand_on(i, thrown)) break;
    }
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    to_workers_.notify_all();
    workers.wait();
    if (thrown) std::rethrow_exception(thrown);
    return answer;
  }

 private:
  struct Done {
    bool ended = false;
    std::optional<std::string> error;
    std::exception_ptr thrown;
  };

  // Piece i searched by worker w; true when it failed.
  bool search(std::size_t w, std::size_t i, LineBlocks& blocks) {
    Done result;
    try {
      blocks.restart(plan_.pieces[i].from, plan_.pieces[i].to);
      if (auto r = work_(w, i, blocks); !r) result.error = std::move(r.error());
    } catch (...) {
      result.thrown = std::current_exception();
    }
    const bool failed = result.error || result.thrown;
    bool wanted = false;
    {
      std::lock_guard lock(mu_);
      result.ended = true;
      done_[i] = std::move(result);
      wanted = caller_waits_for_ == i;
    }
    if (wanted) to_caller_.notify_one();
    return failed;
  }

  // A worker on the pool: it takes a free worker number (its blocks and
  // the maker's state go with the number) and searches pieces until none
  // is left. Where it could only wait for room while tasks wait for a
  // thread of the pool, it leaves its thread to them (the caller offers a
  // worker again once room is made).
  void work_loop() {
    std::size_t w;
    {
      std::lock_guard lock(mu_);
      if (stop_ || free_ids_.empty()) return;
      w = free_ids_.back();
      free_ids_.pop_back();
    }
    std::optional<LineBlocks>& blocks = blocks_[w];
    if (!blocks) {
      try {
        blocks.emplace(plan_.fd.get(), *plan_.index, plan_.pieces[0].from, plan_.pieces[0].to);
      } catch (...) {
        return;  // no memory for its buffer: the others and the caller go on
      }
    }
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mu_);
        for (;;) {
          if (stop_ || next_ >= n_) {
            free_ids_.push_back(w);
            return;
          }
          if (next_ < taken_ + ahead_) break;
          // A short wait is waited out; one that lasts while tasks wait
          // for a thread gives the thread to them.
          ++idle_workers_;
          const bool room = to_workers_.wait_for(lock, kLeaveAfter, [&] { return stop_ || next_ >= n_ || next_ < taken_ + ahead_; });
          if (!room && pool_->tasks_wait()) {
            --idle_workers_;
            free_ids_.push_back(w);
            ++left_;
            return;
          }
          if (!room) to_workers_.wait(lock);
          --idle_workers_;
        }
        i = next_++;
      }
      if (search(w, i, *blocks)) return;  // no piece after a failed one is handed on
    }
  }

  // Until piece i has ended: searched by the caller when no worker has
  // begun it, else waited for.
  void await(std::size_t i) {
    {
      std::unique_lock lock(mu_);
      if (done_[i].ended || next_ != i) {
        caller_waits_for_ = i;
        to_caller_.wait(lock, [&] { return done_[i].ended; });
        caller_waits_for_ = SIZE_MAX;
        return;
      }
      next_ = i + 1;
    }
    try {
      if (!own_) own_.emplace(plan_.fd.get(), *plan_.index, plan_.pieces[i].from, plan_.pieces[i].to);
    } catch (...) {
      std::lock_guard lock(mu_);
      done_[i].ended = true;
      done_[i].thrown = std::current_exception();
    }
    if (own_) search(0, i, *own_);
  }

  // Hands piece i on; false when the run stops there.
  bool hand_on(std::size_t i, std::exception_ptr& thrown) {
    bool go = true;
    try {
      go = take_(i);
    } catch (...) {
      thrown = std::current_exception();
      go = false;
    }
    bool wake = false, again = false;
    {
      std::lock_guard lock(mu_);
      taken_ = i + 1;
      if (!go) stop_ = true;
      wake = idle_workers_ > 0;
      // No worker waits, and one left its thread: it is offered again.
      if (go && !wake && left_ > 0 && next_ < n_) {
        --left_;
        again = true;
      }
    }
    // One more piece may begin: one worker is enough, unless all stop.
    if (!go) to_workers_.notify_all();
    else if (wake) to_workers_.notify_one();
    else if (again) workers_->offer(0, 1, *worker_);
    return go;
  }

  const StreamPlan& plan_;
  const std::size_t n_;
  const std::size_t ahead_;
  const PieceWork& work_;
  const PieceTake& take_;
  std::vector<Done> done_;
  std::mutex mu_;
  std::condition_variable to_caller_, to_workers_;
  std::size_t next_ = 0;   // the next piece a worker begins
  std::size_t taken_ = 0;  // pieces handed on so far
  bool stop_ = false;
  std::size_t idle_workers_ = 0;
  std::size_t caller_waits_for_ = SIZE_MAX;
  // Worker numbers no worker holds, and workers that left their thread.
  std::vector<std::size_t> free_ids_;
  std::size_t left_ = 0;
  std::vector<std::optional<LineBlocks>> blocks_;  // a worker number's blocks
  std::shared_ptr<util::thread_pool::ThreadPool> pool_ = util::thread_pool::cpu_pool();
  util::thread_pool::TaskGroup* workers_ = nullptr;
  const std::function<void(std::size_t)>* worker_ = nullptr;
  std::optional<LineBlocks> own_;  // the caller's blocks
};

}  // namespace

std::expected<void, std::string> run_streamed(const StreamPlan& plan, std::size_t ahead, const PieceWork& work,
                                              const PieceTake& take) {
  const std::size_t n = plan.pieces.size();
  if (n == 0) return {};
  if (plan.workers <= 1 || n == 1) return run_inline(plan, work, take);
  return StreamRun(plan, ahead, work, take).run();
}

}  // namespace line_search
