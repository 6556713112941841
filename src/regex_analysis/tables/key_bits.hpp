// The bits of a sort column's 64-bit keys that the in-memory and the
// spilled sort share: the kind of a cell's number, and doubles turned into
// unsigned keys of the same order.
#pragma once

#include <bit>
#include <cstdint>

namespace regex_analysis::tables::key_bits {

enum Kind : std::uint8_t { kInteger, kFloat, kText };

constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
constexpr std::uint64_t kSign = std::uint64_t{1} << 63;

// A double as an unsigned key of the same order; both zeros are one key.
inline std::uint64_t float_key(double d) {
  if (d == 0) d = 0;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits & kSign) ? ~bits : bits | kSign;
}

}  // namespace regex_analysis::tables::key_bits
