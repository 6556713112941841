// The lane that tool calls of many clients share: one client's calls never
// take every thread, a client with fewer calls running goes first, and a
// call stopped while it waits never runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mcp/server/call_lane.hpp"

namespace mcp_call_lane_test {
namespace {

using mcp::server::CallLane;
using mcp::server::StopFlag;
using namespace std::chrono_literals;

// Calls that hold their thread until released, recording their start order.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> started;

  std::function<void()> call(std::string name) {
    return [this, name = std::move(name)] {
      std::unique_lock lock(mutex);
      started.push_back(name);
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
    };
  }
  bool wait_started(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return started.size() >= n; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

StopFlag flag() { return std::make_shared<std::atomic<bool>>(false); }

// Waits for the lane's threads to finish what was released.
void drain(CallLane& lane, const std::vector<std::string>& clients) {
  for (int i = 0; i < 1000; ++i) {
    bool idle = true;
    for (const auto& c : clients) idle = idle && lane.running(c) == 0 && lane.queued(c) == 0;
    if (idle) return;
    std::this_thread::sleep_for(5ms);
  }
  FAIL() << "the lane did not drain";
}

TEST(CallLane, OneClientLeavesAThreadToAnother) {
  CallLane lane(4, 3, "test-lane");
  Gate gate;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(lane.run("greedy", flag(), gate.call("greedy")));
  ASSERT_TRUE(gate.wait_started(3));
  EXPECT_EQ(lane.running("greedy"), 3u);
  EXPECT_EQ(lane.queued("greedy"), 5u);
  ASSERT_TRUE(lane.run("other", flag(), gate.call("other")));
  ASSERT_TRUE(gate.wait_started(4));
  EXPECT_EQ(gate.started.back(), "other");
  gate.release();
  drain(lane, {"greedy", "other"});
  EXPECT_EQ(gate.started.size(), 9u);
}

TEST(CallLane, TheClientWithFewerCallsRunningGoesFirst) {
  CallLane lane(2, 2, "test-lane");
  Gate first;
  // "a" holds both threads, then queues more before "b" queues one.
  ASSERT_TRUE(lane.run("a", flag(), first.call("a1")));
  ASSERT_TRUE(lane.run("a", flag(), first.call("a2")));
  ASSERT_TRUE(first.wait_started(2));
  Gate second;
  ASSERT_TRUE(lane.run("a", flag(), second.call("a3")));
  ASSERT_TRUE(lane.run("b", flag(), second.call("b1")));
  first.release();
  ASSERT_TRUE(second.wait_started(2));
  // The first thread freed went to "b", which had none running, though
  // "a" had queued before it.
  EXPECT_EQ(second.started.front(), "b1");
  second.release();
  drain(lane, {"a", "b"});
}

TEST(CallLane, ACallStoppedWhileItWaitsNeverRuns) {
  CallLane lane(1, 1, "test-lane");
  Gate gate;
  ASSERT_TRUE(lane.run("a", flag(), gate.call("held")));
  ASSERT_TRUE(gate.wait_started(1));
  StopFlag stop = flag();
  std::atomic<bool> ran{false};
  ASSERT_TRUE(lane.run("a", stop, [&] { ran = true; }));
  ASSERT_TRUE(lane.run("b", flag(), gate.call("after")));
  stop->store(true);
  gate.release();
  ASSERT_TRUE(gate.wait_started(2));
  drain(lane, {"a", "b"});
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace mcp_call_lane_test
