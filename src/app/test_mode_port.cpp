#include "app/test_mode_port.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace app::test_mode {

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
  if (!ok) return std::unexpected(fmt::format("{} is not a port number", util::quoted(t)));
  if (n < 1 || n > 65533) return std::unexpected(fmt::format("{} is not a usable port (1-{})", n, 65533));
  return static_cast<std::uint16_t>(n);
}

}  // namespace app::test_mode
