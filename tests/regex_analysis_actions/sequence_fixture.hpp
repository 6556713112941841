// Runs an action list (given as JSON) over a series of row values with one
// set of run maps, the way the engine calls the sequence row after row.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex_analysis/actions/action_sequence.hpp"

namespace sequence_test {

using namespace regex_analysis;

inline std::vector<model::MappingAction> actions_from(const char* json) {
  auto doc = util::json::parse(json);
  EXPECT_TRUE(doc) << json;
  auto list = model::read_mapping_actions(doc->root(), &*doc);
  EXPECT_TRUE(list) << list.error();
  return list ? *list : std::vector<model::MappingAction>{};
}

struct RowRunner {
  expressions::VarMap user_defaults, globals, locals, assigned_globals;
  std::map<std::string, model::ActionMacro> macros;
  std::atomic<bool> cancel{false};
  std::uint64_t action_ops = 0;
  std::vector<actions::ValueDecoration> decorations;
  bool shift = false;
  expressions::BigBudget* big_budget = nullptr;

  // Runs the list on one value; answers the new value.
  std::string row(const std::vector<model::MappingAction>& list, std::string value,
                  const expressions::CaptureValues& caps = {}, bool* cancelled = nullptr) {
    std::string start = value;
    actions::SequenceState s{value, start, decorations, shift, action_ops, cancel,
                              user_defaults, globals, locals, assigned_globals, caps, big_budget};
    std::set<std::string> active;
    actions::MacroLookup lookup = [this](std::string_view name) -> const model::ActionMacro* {
      auto it = macros.find(std::string(name));
      return it == macros.end() ? nullptr : &it->second;
    };
    bool c = actions::execute_mapping_sequence(list, lookup, active, s);
    if (cancelled) *cancelled = c;
    return value;
  }
};

}  // namespace sequence_test
