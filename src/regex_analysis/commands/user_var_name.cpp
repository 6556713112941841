#include "regex_analysis/commands/user_var_name.hpp"

#include "regex_analysis/reports/var_names.hpp"

namespace regex_analysis::commands {

// The variable commands and the report tokens share one rule.
std::string normalize_user_var_name(std::string_view name) {
  return reports::normalize_user_var_name(name);
}

}  // namespace regex_analysis::commands
