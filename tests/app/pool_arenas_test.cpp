// The CPU pool's thread starter: its workers run their work on threads of
// their own, with or without jemalloc's arenas to move to.
#include "app/pool_arenas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(PoolArenas, StarterRunsTheBodyOnANewThread) {
  auto start = app::pool_arenas::pool_thread_starter();
  std::thread::id ran_on;
  std::thread t = start([&] { ran_on = std::this_thread::get_id(); });
  const std::thread::id started = t.get_id();
  t.join();
  EXPECT_EQ(ran_on, started);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(PoolArenas, APoolStartedWithItRunsEveryTask) {
  util::thread_pool::ThreadPool pool(4, "test-pool", app::pool_arenas::pool_thread_starter());
  std::atomic<int> done{0};
  std::promise<void> all;
  for (int i = 0; i < 100; ++i)
    pool.submit([&] {
      if (++done == 100) all.set_value();
    });
  all.get_future().wait();
  EXPECT_EQ(done.load(), 100);
  pool.shutdown();
}

}  // namespace
