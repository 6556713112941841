#include "mcp/server/waiting_calls.hpp"

#include <atomic>
#include <utility>

#include <fmt/format.h>

#include "util/thread_pool.hpp"

namespace mcp::server {

namespace {

std::atomic<std::size_t> in_flight{0};

}  // namespace

bool waits_by_design(std::string_view tool) { return tool == "wait_until_idle"; }

std::string too_many_waiting_text(std::string_view tool) {
  return fmt::format("Too many {} calls are waiting already ({}); try again once one has ended", tool,
                     kMaxWaitingCalls);
}

std::optional<WaitingSlot> WaitingSlot::take() {
  std::size_t now = in_flight.load();
  do {
    if (now >= kMaxWaitingCalls) return std::nullopt;
  } while (!in_flight.compare_exchange_weak(now, now + 1));
  return WaitingSlot();
}

WaitingSlot::~WaitingSlot() {
  if (held_) in_flight.fetch_sub(1);
}

bool run_on_waiting_lane(std::function<void()> task) {
  // Never ended: a call still waiting when the process ends must not hold
  // up its exit. It holds no more than kMaxWaitingCalls threads.
  static auto* lane = new util::thread_pool::ThreadPool(kMaxWaitingCalls, "mcp-wait");
  return lane->submit(std::move(task));
}

}  // namespace mcp::server
