#include "mcp/server/message_lanes.hpp"

#include <array>

namespace mcp::server {

namespace {

// Tools whose answer is read from the server's tables (runs, context,
// sessions, batch) without touching a log or a node's rows.
constexpr std::array<std::string_view, 6> kQuickTools = {
    "get_run_status", "list_sessions", "get_context", "get_selected_node", "get_selected_capture",
    "list_batch_workspaces",
};

}  // namespace

Lane lane_of(std::string_view method, std::string_view tool) {
  if (method != "tools/call") return Lane::Quick;
  for (std::string_view quick : kQuickTools)
    if (tool == quick) return Lane::Quick;
  return Lane::Call;
}

bool MessageLanes::run(Lane lane, std::function<void()> task) {
  util::thread_pool::ThreadPool* pool = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto& slot = lane == Lane::Quick ? quick_ : call_;
    if (!slot)
      slot = lane == Lane::Quick ? std::make_unique<util::thread_pool::ThreadPool>(kQuickLaneThreads, "mcp-quick")
                                 : std::make_unique<util::thread_pool::ThreadPool>(kCallLaneThreads, "mcp-call");
    pool = slot.get();
  }
  return pool->submit(std::move(task));
}

}  // namespace mcp::server
