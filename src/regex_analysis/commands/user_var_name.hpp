// The stored form of a user-variable name ("%g:{}%"), shared by the variable
// commands, the report tokens and the auto-save paths.
#pragma once

#include <string>
#include <string_view>

namespace regex_analysis::commands {

// Trims the name, drops one pair of enclosing "%" and a leading "g:", "l:"
// or "u:" (either case), trimming after each step; answers "%g:{rest}%", or
// the empty text when nothing is left.
std::string normalize_user_var_name(std::string_view name);

}  // namespace regex_analysis::commands
