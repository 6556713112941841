// The action sequence on one capture value: runs a node's ordered actions on
// the value, handling conditionals, compare-and-select, variable assignment,
// the four running aggregates, math expressions and nested macros itself and
// handing every other type to apply_action. This is the entry point the
// engine's line transformation calls once per capture key and once for the
// whole line (key "0").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/actions/action_names.hpp"
#include "regex_analysis/expressions/var_table.hpp"
#include "regex_analysis/expressions/math_params.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::actions {

// A styled span of the value, bytes, end exclusive: the row's own record.
using ValueDecoration = model::DecorationRange;

// Finds a macro of the tree by its exact name (nothing when there is none).
using MacroLookup = std::function<const model::ActionMacro*(std::string_view name)>;

// The mutable and shared state one sequence works on.
struct SequenceState {
  std::string& value;                                // the capture value, changed in place
  const std::string& start_value;                    // what resetToMatch restores
  std::vector<ValueDecoration>& decorations;         // spans on `value`
  bool shift_decorations;                            // spans follow text put in front
  std::uint64_t& action_ops;                         // the run's actionOps counter
  const std::atomic<bool>& cancel;                   // read before every action
  const expressions::VarMap& user_defaults;
  expressions::VarMap& globals;
  expressions::VarMap& locals;
  expressions::VarMap& assigned_globals;             // also holds the aggregate states
  const expressions::CaptureValues& capture_values;  // the row's values by key
  // The node's big-integer budget: BigInt-mode evaluations reserve their
  // room there, and the result texts they leave in the rows stay charged
  // to it (none: only the bound of each value).
  expressions::BigBudget* big_budget = nullptr;
};

// Runs `actions` in order. `active_macros` holds the macros being expanded on
// the current path (callers pass an empty set). Answers true when the cancel
// flag stopped the sequence (or a nested one), false when every action ran.
//
// Assignments: assignLocalVar writes locals["%l:name%"], assignGlobalVar
// writes globals and assigned_globals["%g:name%"]; aggregates keep their
// states in assigned_globals under "__agg_td_", "__agg_rsum_", "__agg_rmin_"
// or "__agg_rmax_" followed by `varName` ("_" without one). Colour actions
// append a ValueDecoration covering the whole current value.
bool execute_mapping_sequence(const std::vector<model::MappingAction>& actions, const MacroLookup& macros,
                              std::set<std::string>& active_macros, SequenceState& state);

// How a math action's result is written: `outputBase` "hex", "binary",
// "float", "scientific" or decimal, `bitWidth` padding, `amount` decimals.
std::string format_math_value(const expressions::MathValue& v, std::string_view output_base, int bit_width, int amount);

// How an aggregate's result is written ("hex", "binary" or decimal).
std::string format_aggregate(double r, std::string_view output_base, int amount);

}  // namespace regex_analysis::actions
