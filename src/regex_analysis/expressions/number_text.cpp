// Number reading and writing shared by the actions and the expressions.
#include "regex_analysis/expressions/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace regex_analysis::expressions::numbers {

namespace {
// 99 is above any base in use, so a single "digit >= base" test refuses both foreign characters
// and digits too large for the base, such as "8" in base 8.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}
// All bits set except the top one, which is 2^127 - 1. The minimum is built from it because +2^127
// does not fit the type.
constexpr i128 kI128Max = static_cast<i128>(~static_cast<u128>(0) >> 1);
constexpr i128 kI128Min = -kI128Max - 1;
}  // namespace

std::optional<i128> parse_i128(std::string_view s, int base) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // A negative number may reach a magnitude one higher, 2^127.
  u128 limit = neg ? static_cast<u128>(kI128Max) + 1 : static_cast<u128>(kI128Max);
  u128 v = 0;
  for (char c : s) {
    int d = digit_value(c);
    if (d >= base) return std::nullopt;
    // Tests before multiplying, so v never wraps. With a limit of 127 in base 10 and v = 12, a
    // digit 7 passes since (127 - 7) / 10 is 12, while an 8 fails since 119 / 10 is 11.
    if (v > (limit - static_cast<u128>(d)) / static_cast<u128>(base)) return std::nullopt;
    v = v * static_cast<u128>(base) + static_cast<u128>(d);
  }
  // The magnitude 2^127 has no positive counterpart to negate, so it is answered directly.
  if (neg) return v == static_cast<u128>(kI128Max) + 1 ? kI128Min : -static_cast<i128>(v);
  return static_cast<i128>(v);
}

std::optional<mpz_class> parse_unsigned_big(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  // Checked first because set_str would itself accept white space and a minus sign.
  for (char c : s)
    if (digit_value(c) >= base) return std::nullopt;
  mpz_class v;
  if (v.set_str(std::string(s), base) != 0) return std::nullopt;
  return v;
}

std::string i128_to_string(i128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  // Subtracting as unsigned gives the right magnitude for the minimum too, where -v would
  // overflow.
  u128 m = neg ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v);
  std::string out;
  while (m) {
    out += static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  if (neg) out += '-';
  // The digits were gathered lowest first, with the sign last, so the text is reversed.
  return {out.rbegin(), out.rend()};
}

std::string big_to_string(const mpz_class& v, int base, std::size_t min_digits) {
  mpz_class mag = abs(v);
  std::string digits = mag.get_str(base);
  for (auto& c : digits)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  min_digits = std::min(min_digits, kMaxPadDigits);
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  // The sign goes in front of the padding and is not counted in min_digits: -5 with 4 digits is
  // "-0005".
  return v < 0 ? "-" + digits : digits;
}

std::string i128_twos_complement(i128 v, int base) {
  // The cast to unsigned is itself the two's complement: -1 gives 32 "F" in base 16 or 128 "1" in
  // base 2. Positive values get no leading zeros.
  u128 m = static_cast<u128>(v);
  if (m == 0) return "0";
  std::string out;
  while (m) {
    int d = static_cast<int>(m % static_cast<u128>(base));
    out += static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    m /= static_cast<u128>(base);
  }
  return {out.rbegin(), out.rend()};
}

i128 saturating_i128(double x) {
  if (std::isnan(x)) return 0;
  // The bound is 2^127, the first double above the range, hence ">=" here. -2^127 is itself in
  // range, hence "<" below. Both tests precede the cast, which is undefined outside the range.
  if (x >= 170141183460469231731687303715884105728.0) return kI128Max;
  if (x < -170141183460469231731687303715884105728.0) return kI128Min;
  return static_cast<i128>(x);
}

double big_to_double(const mpz_class& v) {
  // Up to 53 bits a double is exact. Beyond that get_d cuts off the low bits, so the decimal text
  // is rounded by strtod instead: 9007199254740995 gives 9007199254740996, not ...994.
  if (mpz_sizeinbase(v.get_mpz_t(), 2) <= 53) return v.get_d();
  std::string s = v.get_str(10);
  return std::strtod(s.c_str(), nullptr);
}

namespace {
// Only for values that are not finite; the callers test that first.
std::string special(double x) {
  if (std::isnan(x)) return "NaN";
  return x < 0 ? "-inf" : "inf";
}
}  // namespace

std::string shortest_decimal(double x) {
  if (!std::isfinite(x)) return special(x);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string fixed_decimal(double x, int places) {
  if (!std::isfinite(x)) return special(x);
  places = std::clamp(places, 0, kMaxPlaces);
  // The extra 400 characters hold the sign, the point and the up to 309 integer digits of a
  // double.
  std::string buf(static_cast<std::size_t>(places) + 400, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, places);
  buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
  return buf;
}

std::string scientific(double x) {
  if (!std::isfinite(x)) return special(x);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp.front() == '-';
  if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) exp.erase(0, 1);
  // to_chars writes a sign and at least two exponent digits, so 1500 comes as "1.5e+03" and leaves
  // as "1.5e3". An exponent of only zeros becomes "0".
  std::size_t nz = exp.find_first_not_of('0');
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mant + "e" + (neg ? "-" : "") + exp;
}

std::string decimal_rule(double x, int amount) {
  if (amount >= 0) return fixed_decimal(x, amount);
  // With a negative `amount`, 1500.0 gives "1500" and 2.5 goes on to the shortest text. Zero is
  // answered apart, so -0.0 prints as "0" without a sign.
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) {
    if (x == 0) return "0";
    return i128_to_string(static_cast<i128>(x));
  }
  return shortest_decimal(x);
}

}  // namespace regex_analysis::expressions::numbers
