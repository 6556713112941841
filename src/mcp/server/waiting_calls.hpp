// Tool calls that wait by design (wait_until_idle) hold their thread for as
// long as they wait. At most kMaxWaitingCalls of them are in flight in the
// process, on a lane of their own; one more is refused at once. So waiting
// agents cannot take every worker and connection of the server from the
// other calls. The count and the lane live with the server's message
// lanes.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/thread_pool.hpp"

namespace mcp::server {

inline constexpr std::size_t kMaxWaitingCalls = 4;

// The routing table puts the tool on the waiting calls' lane.
bool waits_by_design(std::string_view tool);

// The answer to a waiting call past the limit.
std::string too_many_waiting_text(std::string_view tool);

class WaitingCalls;

// One place among the waiting calls, given back when it is destroyed.
class WaitingSlot {
 public:
  WaitingSlot(WaitingSlot&& other) noexcept : calls_(std::exchange(other.calls_, nullptr)) {}
  WaitingSlot& operator=(WaitingSlot&&) = delete;
  ~WaitingSlot();

 private:
  friend class WaitingCalls;
  explicit WaitingSlot(WaitingCalls* calls) : calls_(calls) {}
  WaitingCalls* calls_;
};

class WaitingCalls {
 public:
  // A place, or none when kMaxWaitingCalls are in flight.
  std::optional<WaitingSlot> take();
  // Runs `task` on the waiting calls' own threads (started with the first);
  // false when it cannot run. The lane ends with the shared state, which the
  // program never takes down (it ends without destructors), so a call still
  // waiting does not hold up its exit.
  bool run(std::function<void()> task);

 private:
  friend class WaitingSlot;
  std::atomic<std::size_t> in_flight_{0};
  std::mutex mutex_;
  std::unique_ptr<util::thread_pool::ThreadPool> lane_;  // under mutex_
};

}  // namespace mcp::server
