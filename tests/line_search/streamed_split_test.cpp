#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_model/buffer_manager.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/split_parts.hpp"
#include "line_search/streamed_split.hpp"
#include "util/cpu_pool.hpp"
#include "util/task_group.hpp"

namespace {

namespace split_parts = file_model::split_parts;
using line_search::StreamPlan;

// A log of lines of mixed lengths (a few much longer than a piece), with a
// last line that has no line break.
struct Log {
  std::filesystem::path dir;
  std::filesystem::path file;
  std::vector<std::string> lines;
  file_model::line_indexes::LineIndexes indexes;
  std::optional<file_model::buffer_manager::BufferManager> buffer;

  explicit Log(std::size_t n) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sablemoor-stream-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (dir / "cache").c_str(), 1);
    file = dir / "log.txt";
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < n; ++i) {
      lines.push_back("line " + std::to_string(i) + std::string(i % 97 == 0 ? 9000 : i % 13, 'x'));
      out << lines.back() << (i + 1 < n ? "\n" : "");
    }
    out.close();
    auto b = file_model::buffer_manager::BufferManager::open(indexes, "f", file);
    if (!b) throw std::runtime_error(b.error());
    buffer.emplace(std::move(*b));
  }
  ~Log() {
    split_parts::set_min_part_bytes(split_parts::kMinPartBytes);
    indexes.sidecars.wait_all();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  const file_model::line_index::LineIndex& index() const { return buffer->line_index(); }
};

// What the workers and the caller saw of one run.
struct Seen {
  std::mutex mu;
  std::vector<std::vector<std::string>> piece_lines;
  std::vector<std::size_t> taken;
  std::atomic<std::size_t> taken_count{0};
  std::atomic<bool> too_far_ahead{false};
  std::vector<bool> begun;
};

line_search::PieceWork reading(const StreamPlan& plan, Seen& seen, std::size_t ahead) {
  seen.piece_lines.assign(plan.pieces.size(), {});
  seen.begun.assign(plan.pieces.size(), false);
  return [&seen, ahead](std::size_t, std::size_t i,
                        file_model::line_blocks::LineBlocks& blocks) -> std::expected<void, std::string> {
    if (i >= seen.taken_count.load() + ahead) seen.too_far_ahead = true;
    {
      std::lock_guard lock(seen.mu);
      seen.begun[i] = true;
    }
    std::vector<std::string> got;
    for (;;) {
      auto b = blocks.next();
      if (!b) return std::unexpected(b.error());
      if (!*b) break;
      std::string scratch;
      file_model::line_blocks::for_each_line(**b, [&](std::uint64_t, std::string_view raw) {
        got.emplace_back(file_model::line_blocks::line_text(raw, scratch));
        return true;
      });
    }
    std::lock_guard lock(seen.mu);
    seen.piece_lines[i] = std::move(got);
    return {};
  };
}

}  // namespace

// Pieces cover the lines in order without a gap, stay within their byte
// bound (but for a single longer line) and never cross a chunk; every piece
// is handed on in order with exactly its lines, and no worker runs further
// ahead of the caller than allowed.
TEST(StreamedSplit, PiecesAreHandedOnInOrderWithTheirLines) {
  Log log(3000);
  struct Case {
    std::uint64_t piece_bytes, chunk, from, to;
    std::size_t ahead;
  };
  for (const Case& c : {Case{1, 0, 0, 3000, 1}, Case{512, 250, 0, 3000, 3}, Case{4096, 1000, 17, 2999, 2},
                        Case{1 << 20, 0, 0, 3000, 4}, Case{300, 7, 1000, 1000, 2}}) {
    split_parts::set_min_part_bytes(c.piece_bytes);
    auto plan = line_search::plan_pieces(log.file, log.index(), c.from, c.to, c.chunk);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    ASSERT_FALSE(plan->pieces.empty());
    std::uint64_t at = c.from;
    for (const auto& p : plan->pieces) {
      EXPECT_EQ(p.from, at);
      at = p.to;
      if (p.to > p.from + 1) {
        const auto& idx = log.index();
        EXPECT_LT(idx.offset(p.to - 1) - idx.offset(p.from), c.piece_bytes) << p.from;
        EXPECT_LE(p.to - p.from, line_search::kPieceLines);
        if (c.chunk) {
          EXPECT_EQ(p.from / c.chunk, (p.to - 1) / c.chunk) << "piece " << p.from << "-" << p.to << " crosses a chunk";
        }
      }
    }
    EXPECT_EQ(at, std::max(c.from, c.to));

    Seen seen;
    auto done = line_search::run_streamed(*plan, c.ahead, reading(*plan, seen, c.ahead), [&](std::size_t i) {
      seen.taken.push_back(i);
      seen.taken_count = i + 1;
      return true;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
    std::vector<std::size_t> order(plan->pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    EXPECT_EQ(seen.taken, order);
    EXPECT_FALSE(seen.too_far_ahead) << c.piece_bytes;
    std::vector<std::string> all;
    for (auto& p : seen.piece_lines) all.insert(all.end(), p.begin(), p.end());
    EXPECT_EQ(all, std::vector<std::string>(log.lines.begin() + static_cast<std::ptrdiff_t>(c.from),
                                            log.lines.begin() + static_cast<std::ptrdiff_t>(std::max(c.from, c.to))));
  }
}

// A stop, a failed piece or a worker's exception ends the run: nothing is
// handed on after it, pieces far past it are never begun, and the answer is
// the first failure in file order.
TEST(StreamedSplit, StopsErrorsAndExceptionsEndTheRun) {
  Log log(3000);
  split_parts::set_min_part_bytes(256);
  auto plan = line_search::plan_pieces(log.file, log.index(), 0, 3000, 0);
  ASSERT_TRUE(plan.has_value());
  const std::size_t n = plan->pieces.size();
  ASSERT_GT(n, 40u);
  constexpr std::size_t kAhead = 3;

  {  // The caller stops at piece 10.
    Seen seen;
    auto done = line_search::run_streamed(*plan, kAhead, reading(*plan, seen, kAhead), [&](std::size_t i) {
      seen.taken.push_back(i);
      seen.taken_count = i + 1;
      return i < 10;
    });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(seen.taken.size(), 11u);
    EXPECT_EQ(seen.taken.back(), 10u);
    for (std::size_t i = 11 + kAhead; i < n; ++i) EXPECT_FALSE(seen.begun[i]) << i;
  }
  for (bool throws : {false, true}) {  // Pieces 20 and 30 fail.
    std::vector<std::size_t> taken;
    auto work = [&](std::size_t, std::size_t i, file_model::line_blocks::LineBlocks&) -> std::expected<void, std::string> {
      if (i == 20 || i == 30) {
        if (throws) throw std::runtime_error("thrown at " + std::to_string(i));
        return std::unexpected("failed at " + std::to_string(i));
      }
      return {};
    };
    auto take = [&](std::size_t i) {
      taken.push_back(i);
      return true;
    };
    if (throws) {
      try {
        (void)line_search::run_streamed(*plan, kAhead, work, take);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "thrown at 20");
      }
    } else {
      auto done = line_search::run_streamed(*plan, kAhead, work, take);
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error(), "failed at 20");
    }
    EXPECT_EQ(taken.size(), 20u) << throws;
  }
}

// While tasks wait for the pool's threads (the caller queues them as it
// takes pieces), workers that could only wait leave their threads to them
// and come back: every piece is still searched once and handed on in
// order, and no worker number is ever used by two threads at once.
TEST(StreamedSplit, WorkersThatLeaveTheirThreadsToWaitingTasksComeBack) {
  Log log(3000);
  split_parts::set_min_part_bytes(128);
  auto plan = line_search::plan_pieces(log.file, log.index(), 0, 3000, 0);
  ASSERT_TRUE(plan.has_value());
  const std::size_t n = plan->pieces.size();
  ASSERT_GT(n, 100u);
  auto pool = util::thread_pool::cpu_pool();
  std::vector<std::atomic<int>> in_worker(plan->workers);
  std::vector<std::atomic<int>> searched(n);
  std::atomic<bool> shared_number{false};
  std::atomic<std::size_t> ran{0};
  std::vector<std::size_t> taken;
  auto work = [&](std::size_t w, std::size_t i, file_model::line_blocks::LineBlocks& blocks)
      -> std::expected<void, std::string> {
    if (in_worker[w].fetch_add(1) != 0) shared_number = true;
    ++searched[i];
    for (;;) {
      auto b = blocks.next();
      if (!b) return std::unexpected(b.error());
      if (!*b) break;
    }
    in_worker[w].fetch_sub(1);
    return {};
  };
  {
    util::thread_pool::TaskGroup tasks(*pool);
    const std::function<void(std::size_t)> task = [&](std::size_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++ran;
    };
    auto done = line_search::run_streamed(*plan, 2, work, [&](std::size_t i) {
      taken.push_back(i);
      if (i % 5 == 0) tasks.offer(0, pool->bound(), task);
      // Now and then a take outlasts the workers' patience.
      std::this_thread::sleep_for(std::chrono::microseconds(i % 10 == 0 ? 3000 : 50));
      return true;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  EXPECT_EQ(taken, order);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(searched[i].load(), 1) << i;
  EXPECT_FALSE(shared_number);
  EXPECT_GT(ran.load(), 0u);
}
