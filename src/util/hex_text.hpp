// Bytes as lower-case hexadecimal text: digests, and the 8-4-4-4-12 form of
// a random (version 4) UUID.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace util {

std::string hex_lower(const unsigned char* data, std::size_t n);

// Stamps the version 4 and variant bits on 16 random bytes and writes them
// as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid_v4_text(std::array<unsigned char, 16> random_bytes);

}  // namespace util
