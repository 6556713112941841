// Storing a node's table view state: the sort and filters the table view
// shows, and for spilled rows sorted by a column the rewrite of the spill
// files in that order. Shared by the table view command and the agent tools.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/table_config.hpp"
#include "regex_analysis/spill/rewrite.hpp"

namespace regex_analysis::tables {

// Stores `state` as the view state of node `node_id`. Rows in memory are not
// reordered (their view order follows from the state). Spilled rows with a
// sort column are read whole, sorted stably by that column (in stored order
// when no column has that header) and written to a fresh pair of spill
// files (the launch holding its lock there through `locks`); the handle
// switches to the new pair, `drop_old` deletes the old one,
// and only then is the state stored. A failed read or write leaves the
// node's handle, files and state as they were and answers the store's text.
// The caller holds the session registry's lock.
std::expected<void, std::string> apply_table_view_state(
    model::RegexTree& tree, const std::string& node_id, model::TableViewState state,
    spill::LaunchLocks& locks, const spill::DropOldPair& drop_old = spill::remove_spill_pair);

}  // namespace regex_analysis::tables
