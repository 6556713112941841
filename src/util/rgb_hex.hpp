// An RGB colour of 8-bit channels read from hexadecimal colour text ("#f00",
// "ff0000"), as table cells and PDF tables colour their cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

// Blanks around the text and every leading "#" removed, then three digits
// (each doubled) or six; anything else gives none.
std::optional<Rgb8> rgb_from_hex(std::string_view text);

}  // namespace util
