// Parts run on the process's kept threads: every part runs once, `done` is
// called in order on the caller's thread, calls made from inside a part and
// from several threads at once all end, and a part's exception reaches the
// caller once every part has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "file_model/split_parts.hpp"

using file_model::split_parts::run_parts;

TEST(RunParts, EveryPartRunsOnceAndEndsInOrder) {
  for (std::size_t n : {0u, 1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> runs(n);
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    bool done_on_caller = true;
    run_parts(
        n,
        [&](std::size_t i) {
          // Uneven parts, so that later ones end first.
          if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++runs[i];
        },
        [&](std::size_t i) {
          done_on_caller &= std::this_thread::get_id() == caller;
          EXPECT_EQ(runs[i].load(), 1) << "part " << i << " ended before done";
          order.push_back(i);
        });
    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(order[i], i);
      EXPECT_EQ(runs[i].load(), 1) << "n " << n << " part " << i;
    }
    EXPECT_TRUE(done_on_caller);
  }
}

// Calls inside parts, from callers on several threads at once, more parts
// than there are threads: all end with every part run.
TEST(RunParts, NestedAndConcurrentCallsEnd) {
  std::atomic<std::size_t> inner{0};
  auto outer = [&] {
    run_parts(
        16,
        [&](std::size_t) {
          run_parts(
              24, [&](std::size_t) { ++inner; }, [](std::size_t) {});
        },
        [](std::size_t) {});
  };
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) callers.emplace_back(outer);
  for (auto& t : callers) t.join();
  EXPECT_EQ(inner.load(), 6u * 16u * 24u);
}

// The first failed part's exception is thrown once all parts have ended;
// `done` stops at the first failed part.
TEST(RunParts, AFailedPartIsThrownOnceAllHaveEnded) {
  std::atomic<int> ended{0};
  std::vector<std::size_t> done;
  try {
    run_parts(
        12,
        [&](std::size_t i) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          ++ended;
          if (i == 5 || i == 9) throw std::runtime_error("part " + std::to_string(i));
        },
        [&](std::size_t i) { done.push_back(i); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 5");
  }
  EXPECT_EQ(ended.load(), 12);
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // A done that throws: the parts all end, then it is thrown.
  ended = 0;
  try {
    run_parts(
        6,
        [&](std::size_t) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          ++ended;
        },
        [&](std::size_t i) {
          if (i == 1) throw std::runtime_error("done 1");
        });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "done 1");
  }
  EXPECT_EQ(ended.load(), 6);
  // The kept threads serve the next call as before.
  std::atomic<int> after{0};
  run_parts(
      8, [&](std::size_t) { ++after; }, [](std::size_t) {});
  EXPECT_EQ(after.load(), 8);
}
