/*
 * Collects the finished runs, orders them by start time and erases from the oldest.
 */
#include "mcp/run_table.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace mcp {

void prune_active_runs(RunTable& runs) {
  if (runs.size() < kRunTablePruneAt) return;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> finished;
  for (const auto& [id, run] : runs)
    if (run.status == McpRunStatus::Done || run.status == McpRunStatus::Failed ||
        run.status == McpRunStatus::Cancelled)
      finished.emplace_back(id, run.started_at);
  std::stable_sort(finished.begin(), finished.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // The size is at least 256 here, so the subtraction can't wrap. With 300 entries and 40
  // finished, all 40 go and 260 stay.
  const std::size_t n = std::min(runs.size() - kRunTableKeep, finished.size());
  for (std::size_t i = 0; i < n; ++i) runs.erase(finished[i].first);
}

}  // namespace mcp
