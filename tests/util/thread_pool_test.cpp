#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/thread_pool.hpp"
#include "live_threads.hpp"

namespace {

using util::thread_pool::ThreadPool;

using test_threads::live_threads;
using test_threads::threads_back_to;

// The count before a test: a first thread is started and joined, since
// some runtimes (ThreadSanitizer's) add a thread of their own with it.
std::size_t threads_before() {
  std::thread([] {}).join();
  return test_threads::settled_threads();
}

template <class F>
void wait_until(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A gate that tasks wait at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void wait() {
    std::unique_lock lock(m);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_for_waiting(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

TEST(ThreadPool, NeverRunsMoreThanItsBoundAndJoinsEveryWorker) {
  const std::size_t before = threads_before();
  std::atomic<int> running{0}, most{0}, done{0};
  Gate gate;
  {
    ThreadPool pool(3, "test-pool");
    for (int i = 0; i < 9; ++i)
      ASSERT_TRUE(pool.submit([&] {
        int now = ++running;
        for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
        gate.wait();
        --running;
        ++done;
      }));
    gate.wait_for_waiting(3);
    EXPECT_EQ(pool.worker_count(), 3u);
    EXPECT_EQ(live_threads(), before + 3);
    gate.release();
    wait_until([&] { return done.load() == 9; });  // the queued six run on the same three workers
    pool.shutdown();
    EXPECT_EQ(done.load(), 9);
    EXPECT_EQ(pool.worker_count(), 0u);
    EXPECT_EQ(threads_back_to(before), before);
  }
  EXPECT_EQ(most.load(), 3);
}

TEST(ThreadPool, ShutdownDropsQueuedTasksAndRefusesNewOnes) {
  const std::size_t before = threads_before();
  ThreadPool pool(1);
  Gate gate;
  std::atomic<int> ran{0}, dropped{0};
  pool.submit([&] {
    gate.wait();
    ++ran;
  });
  gate.wait_for_waiting(1);
  for (int i = 0; i < 3; ++i) pool.submit([&] { ++ran; }, [&] { ++dropped; });
  pool.close();
  EXPECT_EQ(dropped.load(), 3);  // on the closing thread, before it returns
  EXPECT_FALSE(pool.submit([&] { ++ran; }, [&] { ++dropped; }));
  EXPECT_EQ(dropped.load(), 4);
  gate.release();
  pool.shutdown();
  EXPECT_EQ(ran.load(), 1);  // the running task finished; none of the others ran
  EXPECT_EQ(threads_back_to(before), before);
  pool.shutdown();  // again: nothing left to do
}

TEST(ThreadPool, TheDestructorJoinsAndWorkersKnowTheirPool) {
  const std::size_t before = threads_before();
  std::atomic<int> inside{0};
  {
    ThreadPool pool(2);
    ThreadPool other(1);
    EXPECT_FALSE(pool.on_worker_thread());
    for (int i = 0; i < 4; ++i)
      pool.submit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (pool.on_worker_thread() && !other.on_worker_thread()) ++inside;
      });
    wait_until([&] { return inside.load() == 4; });
  }
  EXPECT_EQ(inside.load(), 4);
  EXPECT_EQ(threads_back_to(before), before);
}

}  // namespace
