// Bytes as lower-case hexadecimal text (digests, and the 8-4-4-4-12 form of
// a random version 4 UUID), and the value of one hexadecimal digit.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace util {

std::string hex_lower(const unsigned char* data, std::size_t n);

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stamps the version 4 and variant bits on 16 random bytes and writes them
// as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid_v4_text(std::array<unsigned char, 16> random_bytes);

}  // namespace util
