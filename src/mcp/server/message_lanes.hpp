// The agent server's own threads, beside the CPU pool that runs searches and
// row passes: its JSON-RPC messages are answered on lanes of their own, so
// that no answer waits behind the parts of a run. The protocol's own
// messages take the quick lane; a tool call takes the lane its entry in the
// routing table names (quick, short, long or waiting), so that a read of a
// tree never waits behind a report. The short and long lanes are shared
// fairly between clients, none taking every thread. Each tool call of a
// client carries a stop flag, set when the client goes away, so that its
// work ends with it. The lanes live in the shared state; their threads
// start as the first tasks come.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command_layer/shared_state.hpp"
#include "mcp/server/call_lane.hpp"
#include "mcp/server/waiting_calls.hpp"
#include "mcp/tools/routing.hpp"
#include "util/thread_pool.hpp"

namespace mcp::server {

inline constexpr std::size_t kQuickLaneThreads = 2;
inline constexpr std::size_t kShortLaneThreads = 4;
inline constexpr std::size_t kLongLaneThreads = 4;
// The most threads of the short or the long lane one client holds at once.
inline constexpr std::size_t kClientShare = 3;

using tools::ToolLane;

// The lane of a message: Quick for every method but tools/call and for a
// tool the table does not know (answered at once), else the tool's own.
ToolLane lane_of(std::string_view method, std::string_view tool);

// The stop flags of the calls each client has running or waiting.
class CallStops {
 public:
  // A new flag for a call of `client`, kept until the call ends; set at once
  // when the client has gone already.
  StopFlag begin(const std::string& client);
  void end(const std::string& client, const StopFlag& stop);
  // The client has gone: every flag of its calls is set, and so is that of
  // any call of it that comes later.
  void client_left(const std::string& client);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<StopFlag>> calls_;
  std::vector<std::string> left_;  // the last few clients gone, newest last
};

class MessageLanes {
 public:
  // Runs `task` on the quick lane; false when it cannot run.
  bool run_quick(std::function<void()> task);
  // Runs a tool call of `client` on the short or the long lane; false when
  // it cannot run.
  bool run_call(ToolLane lane, const std::string& client, StopFlag stop, std::function<void()> task);

  CallStops stops;
  WaitingCalls waiting;

 private:
  util::thread_pool::ThreadPool quick_{kQuickLaneThreads, "mcp-quick"};
  CallLane short_{kShortLaneThreads, kClientShare, "mcp-short"};
  CallLane long_{kLongLaneThreads, kClientShare, "mcp-call"};
};

// The agent server's lanes of the process, in its shared state.
inline MessageLanes& message_lanes_of(command_layer::SharedState& registries) {
  return *registries.share_or_make<MessageLanes>();
}

// The waiting calls of the process.
inline WaitingCalls& waiting_calls_of(command_layer::SharedState& registries) {
  return message_lanes_of(registries).waiting;
}

}  // namespace mcp::server
