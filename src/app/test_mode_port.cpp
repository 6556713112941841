#include "app/test_mode_port.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace test_mode {

namespace {
// The trimmed text in double quotes, backslashes, quotes and control
// characters escaped.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
}  // namespace

std::expected<std::uint16_t, std::string> port_from_value(std::string_view value) {
  std::string_view t = util::trim(value);
  if (t.empty()) return std::unexpected(std::string("-enable_test_mode= needs a port number"));
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  bool ok = !digits.empty();
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > 0xFFFFFFFFull) {
      ok = false;
      break;
    }
  }
  if (!ok) return std::unexpected(fmt::format("{} is not a port number", quoted(t)));
  if (n < 1 || n > 65533) return std::unexpected(fmt::format("{} is not a usable port (1-{})", n, 65533));
  return static_cast<std::uint16_t>(n);
}

}  // namespace test_mode
