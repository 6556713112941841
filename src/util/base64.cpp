/*
 * Each symbol adds six bits to an accumulator, and a byte is taken from it as soon as eight are
 * waiting; the first fault ends the decoding with its message.
 */
#include "util/base64.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace util {

namespace {

int b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid input length."));
  std::size_t pad = 0;
  // At most two trailing "=" count as padding. One further forward stays in the data: "A===" keeps
  // two characters, and the "=" at offset 1 is refused in the loop.
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  std::size_t data_len = text.size() - pad;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int v = b64_value(c);
    if (v < 0) {
      if (c == '=') return std::unexpected(std::string("Invalid padding"));
      return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    // Old bits are not cleared, as the mask below drops them. "TWE=" gives 19, then 19 * 64 + 22 =
    // 1238 with 12 bits, and 1238 >> 4 = 77, "M".
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // The bits left over after the last whole byte must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    std::size_t last = data_len - 1;
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                       static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

}  // namespace util
