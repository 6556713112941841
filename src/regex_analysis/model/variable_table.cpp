/*
 * Keeps variables in a map sorted by key and rewrites texts with their values. Assignments made
 * through `set` leave an entry's kind alone, and the kind decides what `clear` and `delete_user`
 * may remove. `substitute` reads the same map and goes over the text repeatedly, so a value may
 * itself contain keys of other variables.
 */
#include "regex_analysis/model/variable_table.hpp"

#include "util/text.hpp"

namespace regex_analysis::model {

void VariableTable::set(const std::string& key, std::string value) {
  auto it = vars_.find(key);
  if (it != vars_.end()) {
    // Only the value changes, so a user variable assigned here stays a user variable and survives
    // `clear`.
    it->second.value = std::move(value);
    return;
  }
  vars_.emplace(key, VarDescriptor{key, std::move(value), VarKind::mapping, false});
}

void VariableTable::set_user(const std::string& key, std::string value) {
  // The whole descriptor is replaced, so a mapping variable of this name turns into a user
  // variable.
  vars_[key] = VarDescriptor{key, std::move(value), VarKind::user, false};
}

bool VariableTable::delete_user(const std::string& key) {
  auto it = vars_.find(key);
  if (it == vars_.end() || it->second.kind != VarKind::user) return false;
  vars_.erase(it);
  return true;
}

void VariableTable::clear() {
  std::erase_if(vars_, [](const auto& e) { return e.second.kind != VarKind::user; });
}

std::vector<VarDescriptor> VariableTable::get_all() const {
  std::vector<VarDescriptor> out;
  out.reserve(vars_.size());
  for (const auto& [k, d] : vars_) out.push_back(d);
  return out;
}

const VarDescriptor* VariableTable::find(const std::string& key) const {
  auto it = vars_.find(key);
  return it == vars_.end() ? nullptr : &it->second;
}

std::string VariableTable::substitute(std::string_view input) const {
  std::string text(input);
  if (vars_.empty()) return text;
  // The pass limit ends values that contain their own key: "a" with the value "aa" doubles each
  // pass and would otherwise stop only at the size limit.
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool changed = false;
    // Replacements follow key order and later keys see the new text. With a="x" and b="a", the
    // text "b" becomes "a" in the first pass and "x" in the second.
    for (const auto& [key, d] : vars_) {
      if (key.empty() || text.find(key) == std::string::npos) continue;
      std::string next = util::replace_all(text, key, d.value);
      // Gives back the text as it was before the replacement that grew too long.
      if (next.size() > kMaxSubstitutedBytes) return text;
      if (next != text) {
        changed = true;
        text = std::move(next);
      }
    }
    if (!changed) break;
  }
  return text;
}

}  // namespace regex_analysis::model
