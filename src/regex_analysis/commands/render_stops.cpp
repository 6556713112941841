/*
 * Keeps a mutex-guarded table of running renders and raises their stop flags when a session or a
 * node goes. An entry lives as long as the Watch handed out for it: the notifications only set
 * flags, and the Watch's destructor erases the entry. The table must therefore outlive its
 * watches.
 */
#include "regex_analysis/commands/render_stops.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace regex_analysis::commands {

// The moved-from watch is left with a null table, so its destructor returns early and the entry is
// erased once, by the new owner.
RenderStops::Watch::Watch(Watch&& other) noexcept : stops_(std::exchange(other.stops_, nullptr)), id_(other.id_) {}

RenderStops::Watch::~Watch() {
  if (!stops_) return;
  std::lock_guard lock(stops_->mutex_);
  stops_->renders_.erase(id_);
}

RenderStops::Watch RenderStops::watch(std::string sessionId, std::vector<std::string> nodeIds, CancelFlag stop) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  renders_.emplace(id, Entry{std::move(sessionId), std::move(nodeIds), std::move(stop)});
  return Watch(this, id);
}

void RenderStops::session_removed(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : renders_)
    if (entry.sessionId == sessionId) entry.stop->store(true);
}

void RenderStops::nodes_deleted(const std::string& sessionId, const std::vector<std::string>& nodeIds) {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : renders_) {
    if (entry.sessionId != sessionId) continue;
    const bool hit = std::ranges::any_of(
        entry.nodeIds, [&](const std::string& n) { return std::ranges::find(nodeIds, n) != nodeIds.end(); });
    // Setting a flag twice does no harm, so overlapping deletions need no check.
    if (hit) entry.stop->store(true);
  }
}

RenderStops& render_stops_of(command_layer::SharedState& state) { return *state.share_or_make<RenderStops>(); }

CancelFlag new_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace regex_analysis::commands
