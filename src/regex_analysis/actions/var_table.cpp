// Variable substitution of the effective variable table.
#include "regex_analysis/actions/var_table.hpp"

namespace regex_analysis::actions {

std::optional<std::string_view> VarTable::get(std::string_view key) const {
  auto it = vars_.find(key);
  if (it == vars_.end()) return std::nullopt;
  // The view points into the stored string, so it is valid only until that entry is replaced or
  // the table goes away.
  return std::string_view(it->second);
}

std::string VarTable::substitute(std::string_view text) const {
  std::string cur(text);
  // A text without a percent sign is returned unchanged, even if some key occurs in it.
  if (vars_.empty() || cur.find('%') == std::string::npos) return cur;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::string before_pass = cur;
    for (const auto& [key, value] : vars_) {
      // An empty key would match at every position without advancing.
      if (key.empty() || cur.find(key) == std::string::npos) continue;
      std::string next;
      next.reserve(cur.size());
      std::size_t pos = 0;
      for (;;) {
        auto hit = cur.find(key, pos);
        if (hit == std::string::npos) break;
        next.append(cur, pos, hit - pos);
        next += value;
        // The search goes on behind the hit in the old text, so a value containing its own key is
        // expanded only once per pass.
        pos = hit + key.size();
      }
      next.append(cur, pos);
      if (next.size() > kMaxSubstitutedBytes) return cur;
      cur = std::move(next);
    }
    // Comparing whole passes also ends cycles: if %a% stands for %b% and the reverse, one pass
    // restores "%a%" and the loop stops.
    if (cur == before_pass) break;
  }
  return cur;
}

}  // namespace regex_analysis::actions

namespace regex_analysis::executor {

actions::VarTable build_effective_var_table(const VarMap& user_defaults, const VarMap& globals,
                                            const VarMap& locals) {
  actions::VarTable t;
  for (const auto& [k, v] : user_defaults) t.set_user(k, v);
  for (const auto& [k, v] : globals) t.set(k, v);
  for (const auto& [k, v] : locals) t.set(k, v);
  return t;
}

}  // namespace regex_analysis::executor
