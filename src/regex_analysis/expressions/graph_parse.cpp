// Reading a number out of a capture text.
#include "regex_analysis/expressions/graph_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/text.hpp"

namespace regex_analysis::expressions {

std::optional<double> graph_parse_f64(std::string_view text) {
  std::string_view t = util::trim(text);
  if (t.empty()) return std::nullopt;
  std::string_view s = t;
  bool plus = s.front() == '+';
  if (plus) s.remove_prefix(1);
  if (!s.empty() && !(plus && s.front() == '-')) {
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (p == s.data() + s.size()) {
      if (ec == std::errc()) return d;
      // Out-of-range decimals read as infinity or zero, as a float reader does.
      if (ec == std::errc::result_out_of_range) {
        bool neg = s.front() == '-';
        auto e = s.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        if (tiny) return neg ? -0.0 : 0.0;
        return neg ? -HUGE_VAL : HUGE_VAL;
      }
    }
  }
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    std::string_view h = t.substr(2);
    if (!h.empty() && h.front() == '+') h.remove_prefix(1);
    if (h.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
    if (ec == std::errc() && p == h.data() + h.size()) return static_cast<double>(v);
  }
  return std::nullopt;
}

}  // namespace regex_analysis::expressions
