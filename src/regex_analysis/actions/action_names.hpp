// The model's action records and variable table under the names the action
// catalogue uses (`actions::MappingAction`, `actions::VarTable`, ...), so the catalogue
// reads as one module while the records stay with the tree that holds them.
#pragma once

#include "regex_analysis/model/mapping_action.hpp"
#include "regex_analysis/model/variable_table.hpp"

namespace regex_analysis::actions {
using model::ActionMacro;
using model::ActionParams;
using model::ActionType;
using model::MappingAction;
using VarTable = model::VariableTable;
}  // namespace regex_analysis::actions
