// Tool calls that wait by design (wait_until_idle) hold their thread for as
// long as they wait. At most kMaxWaitingCalls of them are in flight in the
// process, on a lane of their own; one more is refused at once. So waiting
// agents cannot take every worker and connection of the server from the
// other calls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mcp::server {

inline constexpr std::size_t kMaxWaitingCalls = 4;

bool waits_by_design(std::string_view tool);

// The answer to a waiting call past the limit.
std::string too_many_waiting_text(std::string_view tool);

// One place among the waiting calls, given back when it is destroyed.
class WaitingSlot {
 public:
  static std::optional<WaitingSlot> take();
  WaitingSlot(WaitingSlot&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  WaitingSlot& operator=(WaitingSlot&&) = delete;
  ~WaitingSlot();

 private:
  WaitingSlot() : held_(true) {}
  bool held_;
};

// Runs `task` on the waiting calls' own threads; false when it cannot run.
bool run_on_waiting_lane(std::function<void()> task);

}  // namespace mcp::server
