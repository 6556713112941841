// Numbers as the actions read and write them: signed 128-bit and unlimited
// integers in bases 2, 8, 10 and 16, and the decimal, fixed, shortest and
// scientific texts of doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gmpxx.h>

namespace regex_analysis::expressions::numbers {

using i128 = __int128;
using u128 = unsigned __int128;

// Digits of `base` with one optional leading "+" or "-" (letters in either
// case); nothing for an empty text, another character or an overflow.
std::optional<i128> parse_i128(std::string_view s, int base);
// Digits of `base` only (no sign); unlimited size.
std::optional<mpz_class> parse_unsigned_big(std::string_view s, int base);

// Decimal text of a signed 128-bit integer.
std::string i128_to_string(i128 v);
// Digits of the magnitude in `base` (upper-case letters), "-" in front of a
// negative value, left-padded with "0" to `min_digits`.
std::string big_to_string(const mpz_class& v, int base, std::size_t min_digits = 0);
// A signed 128-bit value in base 16 or 2; a negative value as its 128-bit
// two's complement.
std::string i128_twos_complement(i128 v, int base);

// Toward zero, saturated to the range; NaN gives 0.
i128 saturating_i128(double x);
// The nearest double to an integer of any size.
double big_to_double(const mpz_class& v);

// The shortest decimal text that reads back to the same double, never with an
// exponent ("0.001", "1500", "-2.5"); "inf", "-inf" and "NaN" for the others.
std::string shortest_decimal(double x);
// Exactly `places` digits after the point (at most kMaxPlaces).
std::string fixed_decimal(double x, int places);
// Shortest mantissa, "e", exponent without "+" ("1.5e3", "1e0", "1.2e-4").
std::string scientific(double x);
// The decimal rule of the aggregates and math results: fixed places when
// `amount` >= 0; an integer below 10^15 in magnitude without fraction;
// otherwise the shortest decimal text.
std::string decimal_rule(double x, int amount);

// The upper bounds on precision and padding widths beyond which a request is
// clamped (a choice of this implementation).
inline constexpr int kMaxPlaces = 65535;
inline constexpr std::size_t kMaxPadDigits = 65535;

}  // namespace regex_analysis::expressions::numbers
