/*
 * Checks how work is shared between a pool's workers and the calling thread, and who ends up
 * running it. The tests go from whole calls (run_parts, parallel_for) to the pieces offered to a
 * pool (TaskGroup, SideTask). Pools are kept small, blocked or unable to start threads, so that
 * the caller has to finish the work or call it off. Parts count themselves in atomics, which are
 * read after the call has returned or the pool has shut down.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "util/run_parts.hpp"
#include "util/side_task.hpp"
#include "util/task_group.hpp"
#include "util/thread_pool.hpp"

namespace {

using util::thread_pool::ThreadPool;

// Starters that refuse as the system does with no thread or memory left.
ThreadPool::Starter refuse_thread() {
  // The return type must be spelled out: a body that only throws would deduce void, which does not
  // convert to the std::thread a Starter returns.
  return [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
}
ThreadPool::Starter refuse_memory() {
  return [](std::function<void()>) -> std::thread { throw std::bad_alloc(); };
}

TEST(RunParts, EveryPartRunsOnceAndDoneComesInOrderOnTheCaller) {
  ThreadPool pool(3);
  for (std::size_t n : {0u, 1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> ran(n);
    // Neither container is locked, which holds only while the done callback stays on the calling
    // thread.
    std::vector<std::size_t> order;
    std::set<std::thread::id> done_on;
    util::thread_pool::run_parts(
        pool, n, [&](std::size_t i) { ++ran[i]; },
        [&](std::size_t i) {
          EXPECT_EQ(ran[i].load(), 1);
          order.push_back(i);
          done_on.insert(std::this_thread::get_id());
        });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(ran[i].load(), 1) << n << " parts, part " << i;
    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
    // With no parts done_on stays empty, so the comparison would fail for n = 0.
    if (n) { EXPECT_EQ(done_on, std::set{std::this_thread::get_id()}); }
  }
  EXPECT_LE(pool.worker_count(), 3u);
}

TEST(RunParts, NestedCallsOnAFullPoolEnd) {
  ThreadPool pool(2);
  std::atomic<int> leaves{0};
  // Six outer parts outnumber the two workers, and each blocks in an inner call. If callers only
  // waited for free workers, this would hang.
  util::thread_pool::parallel_for(pool, 6, [&](std::size_t) {
    util::thread_pool::parallel_for(pool, 6, [&](std::size_t) {
      util::thread_pool::parallel_for(pool, 3, [&](std::size_t) { ++leaves; });
    });
  });
  EXPECT_EQ(leaves.load(), 6 * 6 * 3);
}

TEST(RunParts, ARefusedThreadLeavesEveryPartToTheCaller) {
  for (auto starter : {refuse_thread(), refuse_memory()}) {
    ThreadPool pool(4, "refused", starter);
    // Each part writes its own slot, so no lock is needed. A skipped part keeps the default id,
    // which matches no running thread and fails the check below.
    std::vector<std::thread::id> on(16);
    util::thread_pool::parallel_for(pool, on.size(), [&](std::size_t i) { on[i] = std::this_thread::get_id(); });
    for (const auto& id : on) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(pool.worker_count(), 0u);
    // No task is queued where no worker will take it.
    EXPECT_FALSE(pool.offer([] { FAIL() << "an offered task ran"; }));
    util::thread_pool::TaskGroup group(pool);
    const std::function<void(std::size_t)> never = [](std::size_t) { FAIL() << "a refused run ran"; };
    EXPECT_EQ(group.offer(1, 3, never), 0u);
  }
}

TEST(RunParts, APartOutOfMemoryIsThrownToTheCallerAfterAllEnded) {
  ThreadPool pool(3);
  std::atomic<int> ran{0};
  std::vector<std::size_t> done;
  EXPECT_THROW(util::thread_pool::run_parts(
                   pool, 8,
                   [&](std::size_t i) {
                     ++ran;
                     // Counted before it throws, so ran still reaches 8. Parts 6 and 7 run too,
                     // but done stops at 4, the last part before the failure.
                     if (i == 5) throw std::bad_alloc();
                   },
                   [&](std::size_t i) { done.push_back(i); }),
               std::bad_alloc);
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(TaskGroup, ARunNoWorkerBeganNeverBeginsOnceTheCallEnds) {
  ThreadPool pool(1);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  pool.submit([&] {
    while (!release) std::this_thread::yield();
  });  // the only worker is taken
  {
    util::thread_pool::TaskGroup group(pool);
    const std::function<void(std::size_t)> fn = [&](std::size_t) { ++ran; };
    EXPECT_EQ(group.offer(1, 2, fn), 2u);
    group.wait();  // the runs are still queued: they will find the call over
  }
  // Set only after the group is gone: a wait() that needed the queued runs to finish would hang,
  // as the worker spins until this line.
  release = true;
  pool.shutdown();
  EXPECT_EQ(ran.load(), 0);
}

TEST(SideTask, TheCallerRunsAJobNoWorkerBeganAndGetsItsException) {
  // With the default Starter a worker may win the job; with the refusing one none can. Either way
  // it must run exactly once.
  for (auto starter : {ThreadPool::Starter{}, refuse_thread()}) {
    ThreadPool pool(2, "side", starter);
    util::thread_pool::SideTask task;
    std::atomic<int> ran{0};
    task.start(pool, [&] { ++ran; });
    task.wait();
    EXPECT_EQ(ran.load(), 1);
    // The same task is started again after its wait(). The exception must surface in wait(), not
    // in start(), and leave the task inactive.
    task.start(pool, [] { throw std::runtime_error("no room"); });
    EXPECT_THROW(task.wait(), std::runtime_error);
    EXPECT_FALSE(task.active());
  }
}

}  // namespace
