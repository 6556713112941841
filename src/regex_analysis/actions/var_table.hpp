// The effective variable table through which action parameters and math
// expressions see variables: values by canonical name ("%g:x%", "%l:x%"),
// with the substitution rule of the tree's variable table.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "regex_analysis/engine/capture_keys.hpp"
#include "regex_analysis/engine/run_vars.hpp"

namespace regex_analysis::actions {

class VarTable {
 public:
  // A user variable (its entry replaced whole).
  void set_user(std::string key, std::string value) { vars_[std::move(key)] = std::move(value); }
  // Replaces the value of an existing entry, or adds one.
  void set(std::string key, std::string value) { vars_[std::move(key)] = std::move(value); }
  std::optional<std::string_view> get(std::string_view key) const;
  bool empty() const { return vars_.empty(); }

  // For each variable in key order, every occurrence of its key is replaced
  // by its value; a replacement that would make the text longer than
  // kMaxSubstitutedBytes ends the substitution with the text as it stood
  // before it. Passes repeat while one changed the text, at most kMaxPasses.
  std::string substitute(std::string_view text) const;

  static constexpr std::size_t kMaxSubstitutedBytes = 1'048'576;
  static constexpr int kMaxPasses = 16;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace regex_analysis::actions

namespace regex_analysis::executor {

// A fresh table: every user default with set_user, then every global and
// every local with set, so a local beats a global of the same key and a
// global beats a user default. Capture values are not part of it.
actions::VarTable build_effective_var_table(const VarMap& user_defaults, const VarMap& globals,
                                            const VarMap& locals);

}  // namespace regex_analysis::executor
