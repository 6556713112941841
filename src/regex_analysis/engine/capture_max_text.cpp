#include "regex_analysis/engine/capture_max_text.hpp"

namespace regex_analysis::executor {

namespace {
std::size_t char_count(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void offer(std::map<std::string, std::string>& m, const std::string& key, const std::string& value) {
  auto it = m.find(key);
  if (it == m.end()) {
    if (!value.empty()) m.emplace(key, value);
  } else if (char_count(value) > char_count(it->second)) {
    it->second = value;
  }
}
}  // namespace

std::map<std::string, std::string> compute_capture_max_text(const std::vector<model::ResultLine>& rows) {
  std::map<std::string, std::string> m;
  for (const auto& row : rows) {
    if (!row.scopedCaptures.empty()) {
      for (const auto& [k, v] : row.scopedCaptures) offer(m, k, v);
    } else if (!row.captures.empty()) {
      offer(m, "0", row.captures[0].empty() ? row.displayText : row.captures[0]);
      for (std::size_t i = 1; i < row.captures.size(); ++i) offer(m, std::to_string(i), row.captures[i]);
    }
  }
  return m;
}

}  // namespace regex_analysis::executor
