// Variable references written between percent signs (%g:name%, %l:name%):
// how one reference is read, its canonical name, and finding every scoped
// reference in a text. Pure text functions.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace regex_analysis::expressions {

enum class ScopedVar { Local, Global };
enum class VarScope { None, Local, Global };

struct VarCore {
  VarScope scope = VarScope::None;
  std::string name;
  bool operator==(const VarCore&) const = default;
};

// A set of (scope, canonical name) pairs.
using ScopedRefSet = std::set<std::pair<ScopedVar, std::string>>;

std::optional<VarCore> split_var_core(std::string_view text);
// The flag alone decides the scope of the answer; a written scope is ignored.
std::optional<std::string> canonical_var_name(std::string_view text, bool global);
std::string global_name(std::string_view name);
std::string local_name(std::string_view name);
ScopedRefSet extract_scoped_var_refs(std::string_view text);

}  // namespace regex_analysis::expressions
