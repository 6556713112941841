/*
 * Turns a cell's text into the key it sorts by, and orders two such keys. The cell is trimmed and
 * tried as the kind of number its column type allows; if that fails, the untrimmed text is the
 * key. Hexadecimal and binary cells stay exact at any length, while a decimal integer too large
 * for 128 bits becomes a double. Values that fit a signed 128-bit integer are held inline and
 * larger ones as limbs, a split that comparison and conversion to double rely on. Integers meet
 * floats only as doubles.
 */
#include "regex_analysis/tables/sort_keys.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

#include "util/unicode_space.hpp"
#include "util/text.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

using u128 = unsigned __int128;
// 2^127 - 1. One more, 2^127, is still the magnitude of the lowest negative value, so the bound
// that holds depends on the sign.
constexpr u128 kI128Max = (~u128(0)) >> 1;

int bit_length(std::uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// Zero gives no limbs at all, the same form from_magnitude leaves after stripping high zero limbs.
std::vector<std::uint32_t> limbs_of(u128 v) {
  std::vector<std::uint32_t> out;
  while (v) {
    out.push_back(static_cast<std::uint32_t>(v));
    v >>= 32;
  }
  return out;
}

// Magnitude limbs as an exact count for ordering.
std::strong_ordering compare_magnitude(const std::vector<std::uint32_t>& a,
                                       const std::vector<std::uint32_t>& b) {
  // More limbs means a larger number only because neither side carries zero limbs at the top.
  if (a.size() != b.size()) return a.size() <=> b.size();
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] <=> b[i];
  return std::strong_ordering::equal;
}

// 99 is above both radixes, so the caller's single test against the radix refuses foreign
// characters as well as digits too large for it, such as '2' in a binary cell.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A signed 128-bit decimal integer: optional sign, ASCII digits only.
std::optional<__int128> parse_i128(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  u128 v = 0;
  const u128 limit = neg ? kI128Max + 1 : kI128Max;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so v never overflows. If the limit were 127, v = 12 would take d
    // = 7 (120 / 10 = 12) but not d = 8 (119 / 10 = 11).
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // 2^127 has no positive __int128 to negate, so the lowest value is answered directly.
  if (neg) return v == kI128Max + 1 ? std::numeric_limits<__int128>::min() : -static_cast<__int128>(v);
  return static_cast<__int128>(v);
}

// The decimal floating-point literal syntax; answers the value when it is
// finite. inf, infinity and nan pass the syntax but are not finite.
std::optional<double> parse_finite_float(std::string_view t) {
  std::string_view s = t;
  bool neg = false;
  // The sign comes off here because from_chars takes no leading '+'. A second sign then fails for
  // want of digits.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (util::iequals_ascii(s, "inf") || util::iequals_ascii(s, "infinity") || util::iequals_ascii(s, "nan"))
    return std::nullopt;
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // Digits may stand on either side of the point: "5." and ".5" pass, "." does not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars leaves v unset for both overflow and underflow, so strtod_l tells them apart:
  // "1e999" becomes infinite and is refused below, "1e-999" becomes zero and is kept. The C locale
  // keeps '.' the decimal point whatever locale the process has set.
  if (ec == std::errc::result_out_of_range) {
    // Overflow is not finite; underflow reads as zero or a subnormal.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string copy(s);
    v = ::strtod_l(copy.c_str(), nullptr, c_locale);
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return neg ? -v : v;
}

}  // namespace

// Whatever fits goes inline, so big_ is set only for values outside the signed 128-bit range, and
// its top limb is nonzero. Four limbs of 0xffffffff (2^128 - 1) therefore stay limbs.
SortInteger SortInteger::from_magnitude(std::vector<std::uint32_t> limbs, bool negative) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  if (limbs.size() <= 4) {
    u128 v = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) v = (v << 32) | limbs[i];
    if (v <= kI128Max) return SortInteger(negative ? -static_cast<__int128>(v) : static_cast<__int128>(v));
    if (negative && v == kI128Max + 1) return SortInteger(std::numeric_limits<__int128>::min());
  }
  SortInteger out;
  out.negative_ = negative;
  out.big_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(limbs));
  return out;
}

std::vector<std::uint32_t> SortInteger::magnitude() const {
  if (big_) return *big_;
  // Unsigned subtraction gives 2^127 for the lowest value, where negating small_ would overflow.
  const u128 m = small_ < 0 ? u128(0) - static_cast<u128>(small_) : static_cast<u128>(small_);
  return limbs_of(m);
}

double SortInteger::to_double() const {
  if (!big_) return static_cast<double>(small_);
  const auto& l = *big_;
  const int bits = static_cast<int>((l.size() - 1) * 32) + bit_length(l.back());
  // Finite doubles end below 2^1024, so the bit walk is skipped for such sizes; from 1025 to 1100
  // bits ldexp itself overflows to infinity.
  if (bits > 1100) return negative_ ? -HUGE_VAL : HUGE_VAL;
  // The top 64 bits, with every lower bit folded into the last one so that
  // the one rounding of the conversion below is the correct one.
  std::uint64_t top = 0;
  bool sticky = false;
  for (int b = bits - 1, taken = 0; b >= 0; --b) {
    const bool bit = (l[static_cast<std::size_t>(b) / 32] >> (b % 32)) & 1u;
    if (taken < 64) {
      top = (top << 1) | bit;
      ++taken;
    } else if (bit) {
      sticky = true;
      break;
    }
  }
  // Without this, 2^200 + 2^147 + 1 would look like an exact tie and round down to 2^200. Its top
  // 64 bits are 2^63 + 2^10; the sticky bit adds 1, which tips the rounding up.
  if (sticky) top |= 1;
  const double v = std::ldexp(static_cast<double>(top), bits - 64);
  return negative_ ? -v : v;
}

std::strong_ordering SortInteger::compare(const SortInteger& o) const {
  if (!big_ && !o.big_) return small_ <=> o.small_;
  const bool na = negative(), nb = o.negative();
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  const auto mag = compare_magnitude(magnitude(), o.magnitude());
  // Among negatives the larger magnitude is the smaller number, so the order is turned round.
  return na ? 0 <=> mag : mag;
}

// A sign may stand before the prefix, after it, or both, and two minuses cancel: "- 0x1F" is -31
// and "-0x-1F" is 31.
std::optional<SortInteger> parse_radix_cell(std::string_view text, unsigned radix,
                                            std::string_view prefix1, std::string_view prefix2) {
  if (text.empty()) return std::nullopt;
  bool negate = false;
  if (text.starts_with('-')) {
    negate = true;
    text.remove_prefix(1);
    while (std::size_t n = util::white_space_at(text)) text.remove_prefix(n);
  }
  // A prefix is removed only when something follows it, so a bare "0x" fails at the 'x'. Under
  // radix 16 "0b1" has no prefix and reads as the digits 0, b, 1, which is 177.
  if (text.size() > prefix1.size() && util::iequals_ascii(text.substr(0, prefix1.size()), prefix1))
    text.remove_prefix(prefix1.size());
  else if (text.size() > prefix2.size() && util::iequals_ascii(text.substr(0, prefix2.size()), prefix2))
    text.remove_prefix(prefix2.size());

  bool neg = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  // Underscores may separate digits further on but not lead them, even after a sign or prefix.
  if (text.empty() || text[0] == '_') return std::nullopt;
  const unsigned shift = radix == 16 ? 4 : 1;
  u128 acc = 0;
  std::vector<std::uint32_t> limbs;  // used once the value passes 124 bits
  std::size_t digits = 0;
  for (char c : text) {
    if (c == '_') continue;
    const int d = digit_value(c);
    if (d >= static_cast<int>(radix)) return std::nullopt;
    ++digits;
    // Below 2^124 one more hexadecimal digit still fits in acc. Past that the value moves to
    // limbs, which then stay nonempty, so their emptiness tells which of the two holds it.
    if (limbs.empty() && (acc >> 124) == 0) {
      acc = (acc << shift) | static_cast<unsigned>(d);
      continue;
    }
    if (limbs.empty()) limbs = limbs_of(acc);
    // The new digit enters as the carry of the lowest limb. For "f" and 32 zeros, the last zero
    // pushes the f out of the fourth limb into a fifth.
    std::uint32_t carry = static_cast<std::uint32_t>(d);
    for (auto& limb : limbs) {
      const std::uint64_t wide = (static_cast<std::uint64_t>(limb) << shift) | carry;
      limb = static_cast<std::uint32_t>(wide);
      carry = static_cast<std::uint32_t>(wide >> 32);
    }
    if (carry) limbs.push_back(carry);
  }
  if (digits == 0) return std::nullopt;
  if (limbs.empty()) limbs = limbs_of(acc);
  return SortInteger::from_magnitude(std::move(limbs), neg != negate);
}

std::optional<NumberSortKey> cell_number_key(std::string_view cell, ColumnSortType type) {
  const std::string_view t = util::trim_unicode(cell);
  switch (type) {
    case ColumnSortType::string:
      break;
    case ColumnSortType::decimal:
      // "12" is an exact integer; "12.0", or an integer too large for 128 bits, goes on to the
      // float syntax.
      if (const auto i = parse_i128(t)) return SortInteger(*i);
      [[fallthrough]];
    case ColumnSortType::float_:
    case ColumnSortType::scientific:
      if (const auto f = parse_finite_float(t)) return *f;
      break;
    case ColumnSortType::hex:
      if (auto v = parse_radix_cell(t, 16, "0x", "&h")) return std::move(*v);
      break;
    case ColumnSortType::binary:
      if (auto v = parse_radix_cell(t, 2, "0b", "&b")) return std::move(*v);
      break;
  }
  return std::nullopt;
}

CellSortKey cell_sort_key(std::string_view cell, ColumnSortType type) {
  if (auto n = cell_number_key(cell, type)) {
    if (auto* i = std::get_if<SortInteger>(&*n)) return std::move(*i);
    return std::get<double>(*n);
  }
  return std::string(cell);
}

std::weak_ordering compare_sort_keys(const CellSortKey& a, const CellSortKey& b, bool descending) {
  const bool a_text = std::holds_alternative<std::string>(a);
  const bool b_text = std::holds_alternative<std::string>(b);
  // Answered before `descending` is applied, which keeps numbers first in both directions.
  if (a_text != b_text) return a_text ? std::weak_ordering::greater : std::weak_ordering::less;
  std::weak_ordering r = std::weak_ordering::equivalent;
  if (a_text) {
    const int c = std::get<std::string>(a).compare(std::get<std::string>(b));
    r = c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater
                                                 : std::weak_ordering::equivalent;
  } else if (std::holds_alternative<SortInteger>(a) && std::holds_alternative<SortInteger>(b)) {
    // Compared exactly: 9007199254740993 comes after 9007199254740992, though as doubles they
    // would tie.
    r = std::get<SortInteger>(a).compare(std::get<SortInteger>(b));
  } else {
    auto as_double = [](const CellSortKey& k) {
      return std::holds_alternative<double>(k) ? std::get<double>(k)
                                               : std::get<SortInteger>(k).to_double();
    };
    const double x = as_double(a), y = as_double(b);
    // Parsed floats are finite, so no NaN from a cell ends up here as an equal.
    r = x < y ? std::weak_ordering::less : x > y ? std::weak_ordering::greater
                                                 : std::weak_ordering::equivalent;
  }
  return descending ? 0 <=> r : r;
}

}  // namespace regex_analysis::tables
