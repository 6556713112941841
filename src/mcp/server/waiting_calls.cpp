/*
 * Counts the calls in flight with an atomic that each `WaitingSlot` lowers again, and runs tasks
 * on a pool made under the mutex at first use.
 */
#include "mcp/server/waiting_calls.hpp"

#include <fmt/format.h>

#include "mcp/tools/routing.hpp"

namespace mcp::server {

bool waits_by_design(std::string_view tool) {
  const tools::ToolRoute* route = tools::find_route(tool);
  return route && route->lane == tools::ToolLane::Wait;
}

std::string too_many_waiting_text(std::string_view tool) {
  return fmt::format("Too many {} calls are waiting already ({}); try again once one has ended", tool,
                     kMaxWaitingCalls);
}

std::optional<WaitingSlot> WaitingCalls::take() {
  std::size_t now = in_flight_.load();
  do {
    // Tested again after each failed exchange, which reloads `now`: of two callers that both read
    // 3, one makes it 4 and the other is refused.
    if (now >= kMaxWaitingCalls) return std::nullopt;
  } while (!in_flight_.compare_exchange_weak(now, now + 1));
  return WaitingSlot(this);
}

WaitingSlot::~WaitingSlot() {
  // Null in a slot that was moved from.
  if (calls_) calls_->in_flight_.fetch_sub(1);
}

bool WaitingCalls::run(std::function<void()> task) {
  util::thread_pool::ThreadPool* lane = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!lane_) lane_ = std::make_unique<util::thread_pool::ThreadPool>(kMaxWaitingCalls, "mcp-wait");
    lane = lane_.get();
  }
  return lane->submit(std::move(task));
}

}  // namespace mcp::server
