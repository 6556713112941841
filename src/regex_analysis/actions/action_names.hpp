// The model's action records under the names the action catalogue uses
// (`actions::MappingAction`, `actions::ActionType`, ...), so the catalogue
// reads as one module while the records stay with the tree that holds them.
#pragma once

#include "regex_analysis/model/mapping_action.hpp"

namespace regex_analysis::actions {
using model::ActionMacro;
using model::ActionParams;
using model::ActionType;
using model::MappingAction;
}  // namespace regex_analysis::actions
