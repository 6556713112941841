// The one rule that turns a variable name as a user writes it ("count",
// "g:count", "%g:count%") into its stored key "%g:count%", shared by the
// report tokens and the variable commands.
#pragma once

#include <string>
#include <string_view>

namespace regex_analysis::reports {

// The stored key of a user-written name, or an empty text when no name is
// left after trimming, one pair of "%" and one "g:", "l:" or "u:" prefix.
std::string normalize_user_var_name(std::string_view name);

}  // namespace regex_analysis::reports
