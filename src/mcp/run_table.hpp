// The table of agent-started runs stays small: from 256 entries on, the
// finished runs that started first are dropped until 240 remain (running
// entries are never dropped).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "mcp/state.hpp"

namespace mcp {

inline constexpr std::size_t kRunTablePruneAt = 256;
inline constexpr std::size_t kRunTableKeep = 240;

using RunTable = std::unordered_map<std::string, McpRun>;

// The caller holds the table's lock.
void prune_active_runs(RunTable& runs);

}  // namespace mcp
