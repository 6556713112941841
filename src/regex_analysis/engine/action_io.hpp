// Which variables an action list reads and writes: the global reads and
// writes of a branch (for the branch planner), and whether an action touches
// variables at all (such nodes never run as parallel sub-branches).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "regex_analysis/model/mapping_action.hpp"

namespace regex_analysis::engine {

using MacroMap = std::map<std::string, model::ActionMacro>;

void collect_action_io(const model::MappingAction& action, const MacroMap& macros,
                       std::set<std::string>& visited_macros, std::set<std::string>& global_reads,
                       std::set<std::string>& global_writes, std::set<std::string>& local_names);

bool action_has_var_activity(const model::MappingAction& action, const MacroMap& macros,
                             std::set<std::string>& visited_macros);

// Whether running `actions` on one row can change nothing but that row:
// none of them (nor the macros they run, nor the branches of a conditional)
// reads or writes a variable or keeps a running aggregate from row to row.
// The rows of such a node may be transformed in any order.
bool actions_are_row_local(const std::vector<model::MappingAction>& actions, const MacroMap& macros);

// One level of macro expansion: a `macro` action whose name is a macro of the
// tree becomes that macro's actions; nested macro actions stay.
std::vector<model::MappingAction> expand_macro_actions(const std::vector<model::MappingAction>& actions,
                                                       const MacroMap& macros);

}  // namespace regex_analysis::engine
