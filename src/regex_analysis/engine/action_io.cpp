/*
 * Works out which variables mapping actions read and assign, whether rows can be handled
 * independently, and what a list looks like with its macros spliced in. The variable checks share
 * one walk over the text parameters and recurse into macro bodies and both lists of a conditional.
 * A set of macro names, passed by reference, holds the chain of macros being entered; a name
 * leaves it when its body is done, so recursion ends but a macro used twice is examined twice. The
 * row check adds running aggregates to the variable test.
 */
#include "regex_analysis/engine/action_io.hpp"

#include "regex_analysis/expressions/variable_refs.hpp"
#include "util/text.hpp"

namespace regex_analysis::engine {

using model::ActionType;
using model::MappingAction;

namespace {

// Calls f with each parameter that is set. This list is the single place that says which
// parameters can hold variable references; one left out is seen by neither the collector nor the
// activity test.
template <class F>
void for_each_ref_param(const model::ActionParams& p, F&& f) {
  for (const auto* v : {&p.text, &p.find, &p.replaceWith, &p.varName, &p.color, &p.conditionValue})
    if (*v) f(**v);
}

}  // namespace

void collect_action_io(const MappingAction& action, const MacroMap& macros, std::set<std::string>& visited_macros,
                       std::set<std::string>& global_reads, std::set<std::string>& global_writes,
                       std::set<std::string>& local_names) {
  for_each_ref_param(action.params, [&](const std::string& text) {
    // A global reference counts as a read. Any other scope goes to local_names, which therefore
    // mixes local names that are read with those that are assigned.
    for (const auto& [scope, name] : expressions::extract_scoped_var_refs(text))
      (scope == expressions::ScopedVar::Global ? global_reads : local_names).insert(name);
  });
  const auto& p = action.params;
  switch (action.actionType) {
    case ActionType::assignLocalVar:
      if (p.varName)
        if (auto n = expressions::canonical_var_name(*p.varName, false)) local_names.insert(*n);
      break;
    case ActionType::assignGlobalVar:
      if (p.varName)
        if (auto n = expressions::canonical_var_name(*p.varName, true)) global_writes.insert(*n);
      break;
    case ActionType::macro: {
      if (!p.text) break;
      std::string name(util::trim(*p.text));
      // A failed insert means this macro is already being entered, so a chain such as A, B, A
      // stops here instead of recursing forever.
      if (name.empty() || !visited_macros.insert(name).second) break;
      if (auto it = macros.find(name); it != macros.end())
        for (const auto& a : it->second.actions)
          collect_action_io(a, macros, visited_macros, global_reads, global_writes, local_names);
      // Removing the name limits the set to the current chain. A later use of the same macro is
      // walked again, which adds no duplicates because the results are sets.
      visited_macros.erase(name);
      break;
    }
    case ActionType::conditional:
      for (const auto* list : {&p.trueActions, &p.falseActions})
        if (*list)
          for (const auto& a : **list)
            collect_action_io(a, macros, visited_macros, global_reads, global_writes, local_names);
      break;
    default:
      break;
  }
}

bool action_has_var_activity(const MappingAction& action, const MacroMap& macros,
                             std::set<std::string>& visited_macros) {
  if (action.actionType == ActionType::assignLocalVar || action.actionType == ActionType::assignGlobalVar)
    return true;
  bool refs = false;
  for_each_ref_param(action.params, [&](const std::string& text) {
    // The walk cannot be stopped early, so the flag skips further parsing once a reference is
    // found.
    if (!refs && !expressions::extract_scoped_var_refs(text).empty()) refs = true;
  });
  if (refs) return true;
  const auto& p = action.params;
  if (action.actionType == ActionType::macro) {
    std::string name(util::trim(p.text.value_or("")));
    // An empty name, a macro already being entered and, below, an unknown macro all answer true:
    // with no body to examine, activity is assumed.
    if (name.empty() || visited_macros.contains(name)) return true;
    auto it = macros.find(name);
    if (it == macros.end()) return true;
    visited_macros.insert(name);
    bool any = false;
    for (const auto& a : it->second.actions)
      if (action_has_var_activity(a, macros, visited_macros)) {
        any = true;
        // Leaves the loop rather than the function, so that the name is still erased from the set
        // below.
        break;
      }
    visited_macros.erase(name);
    return any;
  }
  if (action.actionType == ActionType::conditional) {
    for (const auto* list : {&p.trueActions, &p.falseActions})
      if (*list)
        for (const auto& a : **list)
          if (action_has_var_activity(a, macros, visited_macros)) return true;
  }
  return false;
}

namespace {

bool is_running_aggregate(ActionType t) {
  return t == ActionType::timeDelta || t == ActionType::runningSum || t == ActionType::runningMin ||
         t == ActionType::runningMax;
}

bool row_local(const MappingAction& action, const MacroMap& macros, std::set<std::string>& visited) {
  if (is_running_aggregate(action.actionType)) return false;
  const auto& p = action.params;
  if (action.actionType == ActionType::macro && p.text) {
    std::string name(util::trim(*p.text));
    // Looks for aggregates inside the macro body, which the variable test at the end does not do.
    // For an unknown or recursive macro that final test reports activity, so the action is not row
    // local.
    if (auto it = macros.find(name); it != macros.end() && visited.insert(name).second) {
      bool local = true;
      // Once local is false the rest is skipped by short circuit, yet control still reaches the
      // erase.
      for (const auto& a : it->second.actions) local = local && row_local(a, macros, visited);
      visited.erase(name);
      if (!local) return false;
    }
  }
  if (action.actionType == ActionType::conditional)
    for (const auto* list : {&p.trueActions, &p.falseActions})
      if (*list)
        for (const auto& a : **list)
          if (!row_local(a, macros, visited)) return false;
  std::set<std::string> seen;
  return !action_has_var_activity(action, macros, seen);
}

}  // namespace

bool actions_are_row_local(const std::vector<MappingAction>& actions, const MacroMap& macros) {
  std::set<std::string> visited;
  // One action that is not row local settles the answer; an empty list is row local.
  for (const auto& a : actions)
    if (!row_local(a, macros, visited)) return false;
  return true;
}

std::vector<MappingAction> expand_macro_actions(const std::vector<MappingAction>& actions, const MacroMap& macros) {
  if (macros.empty()) return actions;
  std::vector<MappingAction> out;
  out.reserve(actions.size());
  for (const auto& a : actions) {
    if (a.actionType == ActionType::macro && a.params.text) {
      if (auto it = macros.find(*a.params.text); it != macros.end()) {
        // The body replaces the action at its position: a list of two whose first action is a
        // macro of three gives four. A macro with an empty body simply disappears.
        out.insert(out.end(), it->second.actions.begin(), it->second.actions.end());
        continue;
      }
    }
    // Other actions, and macro actions whose name is not found, are copied unchanged.
    out.push_back(a);
  }
  return out;
}

}  // namespace regex_analysis::engine
