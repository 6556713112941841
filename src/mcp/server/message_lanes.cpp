/*
 * Chooses the lane of a message, hands tasks to the lanes, and keeps the stop flags that tie calls
 * to their client. Every CallStops method holds the same mutex, so a client's leaving and a new
 * call's begin cannot interleave.
 */
#include "mcp/server/message_lanes.hpp"

#include <algorithm>

namespace mcp::server {

namespace {

// Clients gone whose late calls are still told so; ids are never reused.
constexpr std::size_t kLeftRemembered = 64;

}  // namespace

ToolLane lane_of(std::string_view method, std::string_view tool) {
  if (method != "tools/call") return ToolLane::Quick;
  const tools::ToolRoute* route = tools::find_route(tool);
  return route ? route->lane : ToolLane::Quick;
}

StopFlag CallStops::begin(const std::string& client) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // A flag for a client already gone is handed out set and not stored in calls_, so the matching
  // end() finds nothing to remove.
  if (std::find(left_.begin(), left_.end(), client) != left_.end()) {
    stop->store(true);
    return stop;
  }
  calls_[client].push_back(stop);
  return stop;
}

void CallStops::end(const std::string& client, const StopFlag& stop) {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(client);
  if (it == calls_.end()) return;
  // Flags are compared as pointers, so one call's end leaves the client's other calls registered.
  std::erase(it->second, stop);
  if (it->second.empty()) calls_.erase(it);
}

void CallStops::client_left(const std::string& client) {
  std::lock_guard lock(mutex_);
  if (auto it = calls_.find(client); it != calls_.end()) {
    for (const StopFlag& stop : it->second) stop->store(true);
    calls_.erase(it);
  }
  // With 64 ids remembered, the next departure drops the oldest.
  if (left_.size() >= kLeftRemembered) left_.erase(left_.begin());
  left_.push_back(client);
}

bool MessageLanes::run_quick(std::function<void()> task) { return quick_.submit(std::move(task)); }

bool MessageLanes::run_call(ToolLane lane, const std::string& client, StopFlag stop, std::function<void()> task) {
  CallLane& chosen = lane == ToolLane::Long ? long_ : short_;
  return chosen.run(client, std::move(stop), std::move(task));
}

}  // namespace mcp::server
