// Building the effective variable table of an action.
#include "regex_analysis/expressions/var_table.hpp"

namespace regex_analysis::expressions {

model::VariableTable build_effective_var_table(const VarMap& user_defaults, const VarMap& globals,
                                               const VarMap& locals) {
  model::VariableTable t;
  for (const auto& [k, v] : user_defaults) t.set_user(k, v);
  for (const auto& [k, v] : globals) t.set(k, v);
  for (const auto& [k, v] : locals) t.set(k, v);
  return t;
}

}  // namespace regex_analysis::expressions
