// The effective variable table through which action parameters and math
// expressions see the run's variables (user defaults, then globals, then
// locals, the later winning).
#pragma once

#include "regex_analysis/expressions/run_vars.hpp"
#include "regex_analysis/model/variable_table.hpp"

namespace regex_analysis::expressions {

// A fresh table: every user default with set_user, then every global and
// every local with set, so a local beats a global of the same key and a
// global beats a user default. Capture values are not part of it.
model::VariableTable build_effective_var_table(const VarMap& user_defaults, const VarMap& globals,
                                               const VarMap& locals);

}  // namespace regex_analysis::expressions
