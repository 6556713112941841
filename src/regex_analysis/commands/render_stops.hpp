// The stop flags of the renders in flight (reports, exports, PDFs), each
// under the session it reads and the nodes it renders: removing the session
// or deleting one of those nodes sets the flag, which the render reads per
// row and per page, so that no work goes on for what is gone. The table is
// one of the shared state's.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "command_layer/shared_state.hpp"
#include "regex_analysis/model/run_control.hpp"

namespace regex_analysis::commands {

using model::run_control::CancelFlag;

class RenderStops {
 public:
  // Watches one render until it is destroyed.
  class Watch {
   public:
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&&) = delete;
    ~Watch();

   private:
    friend class RenderStops;
    Watch(RenderStops* stops, std::uint64_t id) : stops_(stops), id_(id) {}
    RenderStops* stops_;
    std::uint64_t id_;
  };

  // Watches `stop` for a render of session `sessionId` that renders
  // `nodeIds` (none: it stops only with the session).
  Watch watch(std::string sessionId, std::vector<std::string> nodeIds, CancelFlag stop);

  // The session was removed: every render of it stops.
  void session_removed(const std::string& sessionId);
  // Nodes of the session were deleted: the renders of any of them stop.
  void nodes_deleted(const std::string& sessionId, const std::vector<std::string>& nodeIds);

 private:
  struct Entry {
    std::string sessionId;
    std::vector<std::string> nodeIds;
    CancelFlag stop;
  };
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> renders_;
  std::uint64_t next_ = 0;
};

// The table of the process (made on first use).
RenderStops& render_stops_of(command_layer::SharedState& state);

// A new flag, not set.
CancelFlag new_stop_flag();

}  // namespace regex_analysis::commands
