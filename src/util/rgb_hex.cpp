/*
 * Checks every digit before any channel is computed, so one bad digit yields none.
 */
#include "util/rgb_hex.hpp"

#include "util/hex_text.hpp"
#include "util/text.hpp"

namespace util {

std::optional<Rgb8> rgb_from_hex(std::string_view text) {
  std::string_view s = trim(text);
  while (s.starts_with('#')) s.remove_prefix(1);
  if (s.size() != 3 && s.size() != 6) return std::nullopt;
  int v[6];
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((v[i] = hex_digit(s[i])) < 0) return std::nullopt;
  // Times 17 doubles a digit: in "f80" the 8 gives 136, or 0x88; in "ff8000" the pair 80 gives
  // 128.
  auto channel = [&](std::size_t k) {
    return static_cast<std::uint8_t>(s.size() == 3 ? v[k] * 17 : v[2 * k] * 16 + v[2 * k + 1]);
  };
  return Rgb8{channel(0), channel(1), channel(2)};
}

}  // namespace util
