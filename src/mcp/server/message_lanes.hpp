// The agent server's own threads, beside the CPU pool that runs searches and
// row passes: its JSON-RPC messages are answered on lanes of their own, so
// that no answer waits behind the parts of a run. Short messages (the
// protocol's own, and tool calls that only read the server's tables) take
// the quick lane, every other tool call the call lane, and calls that wait
// by design the waiting calls' lane; a long call never holds a short one.
// The lanes live in the shared state, started as their first task comes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "command_layer/shared_state.hpp"
#include "mcp/server/waiting_calls.hpp"
#include "util/thread_pool.hpp"

namespace mcp::server {

inline constexpr std::size_t kQuickLaneThreads = 2;
inline constexpr std::size_t kCallLaneThreads = 4;

enum class Lane { Quick, Call };

// The lane of a message: Quick for every method but tools/call, and for
// the tools that only read the server's own tables.
Lane lane_of(std::string_view method, std::string_view tool);

class MessageLanes {
 public:
  // Runs `task` on the lane; false when it cannot run.
  bool run(Lane lane, std::function<void()> task);

  WaitingCalls waiting;

 private:
  std::mutex mutex_;
  std::unique_ptr<util::thread_pool::ThreadPool> quick_, call_;  // under mutex_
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
