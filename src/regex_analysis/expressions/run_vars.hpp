// The variable maps of one run: user defaults, current globals, the locals of
// a branch, and every global assigned so far (plus running-aggregate states).
// Keys are canonical names ("%g:{}%", "%l:{}%").
#pragma once

#include <map>
#include <string>

namespace regex_analysis::expressions {

using VarMap = std::map<std::string, std::string>;

struct RunVars {
  VarMap user_defaults;
  VarMap globals;
  VarMap locals;
  VarMap assigned_globals;
};

}  // namespace regex_analysis::expressions
