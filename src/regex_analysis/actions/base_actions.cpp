// Base conversions and bit operations: dec2Hex ... dec2Oct, hexToFloat,
// floatToHex, shifts, and/or/xor/not, bitField, signExtend, popcount and
// swapEndian, on integers of any size.
#include <bit>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "regex_analysis/actions/action_choices.hpp"
#include "regex_analysis/actions/action_families.hpp"
#include "regex_analysis/actions/parse_with_base.hpp"
#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/graph_parse.hpp"
#include "regex_analysis/expressions/bigint_expr.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::actions::family {

namespace {

// Bit counts above this are refused (a value this wide is no register).
constexpr unsigned long kMaxBits = 1ul << 20;

// GMP takes no 128-bit integer directly, so the value travels as decimal text.
mpz_class from_i128(expressions::numbers::i128 v) {
  mpz_class m;
  m.set_str(expressions::numbers::i128_to_string(v), 10);
  return m;
}

mpz_class pow2(unsigned long n) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, n);
  return r;
}

// The flooring remainder is never negative, which makes this the two's complement reading of a
// negative value: -1 with n = 8 gives 255.
mpz_class low_bits(const mpz_class& v, unsigned long n) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), n);
  return r;
}

// Removes at most one prefix, the first that matches. The answer is a view into the caller's text
// and lives no longer than that.
std::string_view strip_one(std::string_view t, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (t.starts_with(p)) return t.substr(p.size());
  return t;
}

// The digits of a hex or binary input (after sign and prefix), for widths
// inferred from the input's length.
std::size_t digit_count(std::string_view value, std::string_view base) {
  // Leading zeros count, because they tell how wide the writer meant the value: "0x00FF" has 4
  // digits, so `bitwise_not` works on 16 bits.
  std::string_view t = util::trim_unicode(value);
  if (t.starts_with('-') || t.starts_with('+')) t.remove_prefix(1);
  if (base == "hex") t = strip_one(t, {"0x", "0X", "&h", "&H"});
  else t = strip_one(t, {"0b", "0B", "&b", "&B"});
  return t.size();
}

std::optional<mpz_class> read_radix(std::string_view value, int radix,
                                    std::initializer_list<std::string_view> prefixes) {
  std::string_view t = util::trim_unicode(value);
  bool neg = false;
  // The sign has to come off before the prefix, so that "-0x1F" reads as -31.
  if (t.starts_with('-') || t.starts_with('+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  t = strip_one(t, prefixes);
  auto v = expressions::numbers::parse_unsigned_big(t, radix);
  if (!v) return std::nullopt;
  return neg ? mpz_class(-*v) : *v;
}

std::optional<mpz_class> read_mask(std::string_view text) {
  std::string_view t = util::trim_unicode(text);
  bool neg = t.starts_with('-');
  if (neg) t.remove_prefix(1);
  auto v = expressions::bigint_expr::parse_capture_value(t, "decimal");
  if (!v) return std::nullopt;
  return neg ? mpz_class(-*v) : *v;
}

std::string_view base_of(const std::optional<std::string>& b) {
  return b ? std::string_view(*b) : std::string_view("decimal");
}

// A w-bit two's complement reading of the low w bits.
mpz_class signed_in_width(const mpz_class& v, unsigned long w) {
  // With w = 8, 0xFF has bit 7 set and becomes 255 - 256 = -1, while 0x7F stays 127. The test for
  // w > 0 keeps w - 1 from wrapping.
  mpz_class r = low_bits(v, w);
  if (w > 0 && mpz_tstbit(r.get_mpz_t(), w - 1)) r -= pow2(w);
  return r;
}

// A negative value as unsigned two's complement in 64 bits, 128 when needed.
mpz_class twos_complement_auto(const mpz_class& v) {
  // -1 becomes 2^64 - 1, and -2^63 - 1, which no longer fits 64 bits, becomes 2^128 - 2^63 - 1.
  // Callers pass nothing below -2^127, so the sum keeps its sign bit.
  if (v >= 0) return v;
  static const mpz_class kMin64 = -pow2(63);
  return v >= kMin64 ? mpz_class(v + pow2(64)) : mpz_class(v + pow2(128));
}

Out float_text(double d) {
  if (std::isnan(d)) return std::string("NaN");
  if (std::isinf(d)) return std::string(d < 0 ? "-inf" : "inf");
  char buf[64];
  // `to_chars` writes the shortest digits that read back as the same double and adds no
  // terminating zero, so the end comes from `r.ptr`.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

// Hex, binary and octal go to the big-integer reader; a decimal, or a base name not listed here,
// goes through `parse_with_base` and is held in 128 bits.
std::optional<mpz_class> read_integer(std::string_view value, std::string_view base) {
  if (base == "hex") return read_radix(value, 16, {"0x", "0X", "&h", "&H"});
  if (base == "binary") return read_radix(value, 2, {"0b", "0B", "&b", "&B"});
  if (base == "octal") return read_radix(value, 8, {"0o", "0O"});
  auto v = parse_with_base(value, "decimal");
  if (!v) return std::nullopt;
  return from_i128(*v);
}

// A width of 0 or less means no width. With `truncate` the value is cut to the width first, so 300
// at width 8 becomes 44; without it 300 stays whole and the width only sets the digit count handed
// to the writer.
std::string write_integer(const mpz_class& v_in, std::string_view base, int width, bool truncate) {
  mpz_class v = v_in;
  unsigned long w = width > 0 ? static_cast<unsigned long>(std::min<long>(width, kMaxBits)) : 0;
  if (w > 0 && truncate) v = low_bits(v, w);
  if (base == "hex" || base == "binary") {
    // Hex and binary show a negative value in two's complement, at the given width even without
    // `truncate`: -1 at width 8 becomes 255. Without a width it takes 64 or 128 bits, and a value
    // below -2^127 goes on with its sign.
    if (v < 0) {
      if (w > 0) v = low_bits(v, w);
      else if (v >= -pow2(127)) v = twos_complement_auto(v);
    }
    // The width is rounded up to whole hex digits, so 10 bits ask for 3.
    if (base == "hex") return expressions::numbers::big_to_string(v, 16, (w + 3) / 4);
    return expressions::numbers::big_to_string(v, 2, w);
  }
  // Any other base name ends up as decimal, where a negative value keeps its minus sign unless
  // truncation has already wrapped it.
  return v.get_str(10);
}

namespace {

// -1 stands for an absent width; callers test for a positive value or for 64, so zero and negative
// widths act as absent.
int bit_width(const Params& p) { return p.raw.bitWidth.value_or(-1); }
std::string_view in_base(const Params& p) { return base_of(p.raw.inputBase); }
std::string_view out_base(const Params& p) { return base_of(p.raw.outputBase); }

// dec2Hex, dec2Bin.
Out decimal_to(std::string_view base, const Params& p, std::string_view v) {
  auto n = parse_with_base(v, "decimal");
  if (!n) return std::nullopt;
  return write_integer(from_i128(*n), base, bit_width(p), false);
}

// hex2Dec, bin2Dec: with a bit width, the two's complement reading.
Out to_decimal(std::string_view base, const Params& p, std::string_view v) {
  auto n = read_integer(v, base);
  if (!n) return std::nullopt;
  // At width 8, "0xFF" gives -1 and "0x1FF" too, since bits above the width are dropped. Without a
  // width "0xFF" gives 255.
  if (const int bw = bit_width(p); bw > 0)
    *n = signed_in_width(*n, static_cast<unsigned long>(std::min<long>(bw, kMaxBits)));
  return n->get_str(10);
}

// hex2Bin, bin2Hex.
Out between_bases(std::string_view from, std::string_view to, const Params& p, std::string_view v) {
  auto n = read_integer(v, from);
  if (!n) return std::nullopt;
  // Nothing is truncated: hex "1FF" at width 8 still yields all nine bits.
  return write_integer(*n, to, bit_width(p), false);
}

Out octal_to_decimal(std::string_view v) {
  auto n = read_integer(v, "octal");
  if (!n) return std::nullopt;
  return n->get_str(10);
}

Out decimal_to_octal(std::string_view v) {
  auto n = parse_with_base(v, "decimal");
  if (!n) return std::nullopt;
  return expressions::numbers::big_to_string(from_i128(*n), 8);
}

// The bits of a float (a double with bit width 64) read from hex digits.
Out hex_to_float(const Params& p, std::string_view v) {
  const bool wide = bit_width(p) == 64;
  auto n = read_radix(v, 16, {"0x", "0X", "&h", "&H"});
  // The size test must come before `stoull`, which throws when the number exceeds 64 bits, and it
  // also ensures that the cast to 32 bits below loses nothing.
  if (!n || *n < 0 || mpz_sizeinbase(n->get_mpz_t(), 2) > (wide ? 64u : 32u)) return std::nullopt;
  std::uint64_t bits = std::stoull(n->get_str(16), nullptr, 16);
  if (wide) return float_text(std::bit_cast<double>(bits));
  float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
  if (std::isnan(f) || std::isinf(f)) return float_text(f);
  char buf[64];
  // The float is formatted as a float, not widened: 0x3DCCCCCD gives "0.1", where the double of
  // the same value would print "0.10000000149011612".
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

Out float_to_hex(const Params& p, std::string_view v) {
  auto d = expressions::graph_parse_f64(v);
  if (!d) return std::nullopt;
  // The digit count is fixed by the format, so leading zeros stay: 1 gives "3F800000", or
  // "3FF0000000000000" at width 64.
  if (bit_width(p) == 64) return fmt::format("{:016X}", std::bit_cast<std::uint64_t>(*d));
  return fmt::format("{:08X}", std::bit_cast<std::uint32_t>(static_cast<float>(*d)));
}

// leftShift, rightShift (flooring).
Out shift(bool left, const Params& p, std::string_view v) {
  auto n = read_integer(v, in_base(p));
  int amount = p.raw.amount.value_or(choices::kDefaultShift);
  // The limit on the amount also bounds the memory a left shift can ask for.
  if (!n || amount < 0 || static_cast<unsigned long>(amount) > kMaxBits) return std::nullopt;
  mpz_class res;
  if (left) mpz_mul_2exp(res.get_mpz_t(), n->get_mpz_t(), static_cast<unsigned long>(amount));
  else mpz_fdiv_q_2exp(res.get_mpz_t(), n->get_mpz_t(), static_cast<unsigned long>(amount));
  // Truncation drops bits shifted out of the width: 0x80 shifted left by 1 at width 8 becomes 0.
  return write_integer(res, out_base(p), bit_width(p), true);
}

// bitwiseAnd, bitwiseOr, bitwiseXor with the mask in `text`.
Out with_mask(ActionType t, const Params& p, std::string_view v) {
  auto n = read_integer(v, in_base(p));
  auto m = read_mask(p.text);
  if (!n || !m) return std::nullopt;
  // GMP treats negative operands as two's complement with endless sign bits, so a mask of -16
  // applied with "and" to 0xFF leaves 0xF0.
  mpz_class res = t == ActionType::bitwiseAnd  ? mpz_class(*n & *m)
                  : t == ActionType::bitwiseOr ? mpz_class(*n | *m)
                                               : mpz_class(*n ^ *m);
  return write_integer(res, out_base(p), bit_width(p), true);
}

// Without a bit width: the input's digit count (hex, binary), else whole
// bytes, at least 8 bits.
Out bitwise_not(const Params& p, std::string_view v) {
  const std::string_view in = in_base(p);
  const int bw = bit_width(p);
  auto n = read_integer(v, in);
  if (!n) return std::nullopt;
  unsigned long w;
  if (bw > 0) w = static_cast<unsigned long>(bw);
  else if (in == "hex") w = 4 * digit_count(v, in);
  else if (in == "binary") w = digit_count(v, in);
  else {
    // `mpz_sizeinbase` ignores the sign, so a negative value gets one bit more. 300 needs 9 bits,
    // rounds up to 16, and its complement is 65535 - 300 = 65235.
    std::size_t bits = mpz_sizeinbase(n->get_mpz_t(), 2) + (*n < 0 ? 1 : 0);
    w = std::max<unsigned long>(8, (bits + 7) / 8 * 8);
  }
  // Checked before `pow2` builds the mask. A width above the limit is refused here, not capped as
  // in `write_integer`.
  if (w == 0 || w > kMaxBits) return std::nullopt;
  // The final "and" clears the endless sign bits of a negative input, so the result stays in
  // 0..2^w - 1.
  mpz_class mask = pow2(w) - 1;
  return write_integer(mpz_class((*n ^ mask) & mask), out_base(p), static_cast<int>(w), true);
}

// Bits `start` to `amount` (either order), both included.
Out bit_field(const Params& p, std::string_view v) {
  auto n = parse_with_base(v, in_base(p));
  if (!n) {
    std::string_view tv = util::trim_unicode(v);
    // A prefixed hex value is accepted even when the input base could not read it, for example
    // "0x1F" under the default decimal base.
    if (tv.size() > 1 && (tv.starts_with("0x") || tv.starts_with("0X"))) n = parse_with_base(tv, "hex");
  }
  if (!n) return std::nullopt;
  long hi = p.raw.amount.value_or(choices::kDefaultHiBit);
  // `start` is clamped while still unsigned, so the conversion to `long` cannot overflow; a start
  // at the clamp is then refused by the limit test below.
  long lo = static_cast<long>(std::min<std::uint64_t>(p.raw.start.value_or(0), kMaxBits));
  if (hi < 0) hi = 0;
  if (hi < lo) std::swap(hi, lo);
  if (static_cast<unsigned long>(hi) >= kMaxBits) return std::nullopt;
  mpz_class shifted;
  mpz_fdiv_q_2exp(shifted.get_mpz_t(), from_i128(*n).get_mpz_t(), static_cast<unsigned long>(lo));
  // Both ends count, hence the + 1: bits 7 to 4 of 0xAB shift down to 0xA and keep 4 bits, giving
  // 10. Width 0 leaves the output without a requested digit count.
  return write_integer(low_bits(shifted, static_cast<unsigned long>(hi - lo + 1)), out_base(p), 0, false);
}

// The word signExtend and popcount read: in the input base, else as hex
// digits below 2^127. `via_hex` tells whether hex digits were read.
std::optional<expressions::numbers::i128> read_word(std::string_view v, std::string_view in, bool& via_hex) {
  auto n = parse_with_base(v, in);
  via_hex = in == "hex";
  if (!n) {
    // The bound of 2^127 keeps the value inside the signed 128-bit type before it is converted
    // through decimal text.
    if (auto big = expressions::bigint_expr::parse_capture_value(v, "hex"); big && *big < pow2(127)) {
      n = expressions::numbers::parse_i128(big->get_str(10), 10);
      via_hex = true;
    }
  }
  return n;
}

// Without a bit width the sign bit is the top bit of the digits written
// (binary or hex), else of the default width.
Out sign_extend(const Params& p, std::string_view v) {
  const std::string_view in = in_base(p);
  const int bw = bit_width(p);
  bool via_hex = false;
  auto n = read_word(v, in, via_hex);
  if (!n) return std::nullopt;
  const bool via_bin = in == "binary";
  unsigned long w;
  std::string_view tv = util::trim_unicode(v);
  std::string_view digits = strip_one(tv, {"0x", "0X", "&h", "&H", "0b", "0B", "&b", "&B"});
  if (bw > 0) w = static_cast<unsigned long>(std::min<long>(bw, kMaxBits));
  else if (via_bin) w = digits.size();
  else if (via_hex) w = 4 * digits.size();
  else w = choices::kDefaultSignExtendBits;
  // No digits means no sign bit to extend, so the value is left alone.
  if (w == 0) return std::nullopt;
  // No width is passed on, so a negative result in hex or binary is written in 64 bits, or 128
  // when needed.
  return write_integer(signed_in_width(from_i128(*n), w), out_base(p), 0, false);
}

// The set bits of the word (a negative one in two's complement); binary
// digits are read last.
Out count_ones(const Params& p, std::string_view v) {
  bool via_hex = false;
  auto n = read_word(v, in_base(p), via_hex);
  if (!n) n = parse_with_base(v, "binary");
  if (!n) return std::nullopt;
  // Needed because `mpz_popcount` answers its largest possible count for a negative number. With
  // this step -1 counts as 64 ones.
  mpz_class u = twos_complement_auto(from_i128(*n));
  return std::to_string(mpz_popcount(u.get_mpz_t()));
}

// The byte order of the low `amount` bytes reversed.
Out swap_endian(const Params& p, std::string_view v) {
  auto n = read_integer(v, in_base(p));
  if (!n) return std::nullopt;
  int bytes = p.raw.amount.value_or(choices::kDefaultSwapWordBytes);
  if (bytes <= 0 || bytes > 64) bytes = choices::kDefaultSwapWordBytes;
  // Higher bytes are discarded, not moved: with 2 bytes, 0x123456 is cut to 0x3456 and comes out
  // as 0x5634.
  mpz_class word = low_bits(*n, static_cast<unsigned long>(bytes) * 8);
  mpz_class res = 0;
  // Takes bytes from the lowest up and pushes each into the bottom of `res`, so the first one
  // taken ends up on top.
  for (int i = 0; i < bytes; ++i) {
    mpz_class byte;
    mpz_fdiv_q_2exp(byte.get_mpz_t(), word.get_mpz_t(), static_cast<unsigned long>(i) * 8);
    byte = low_bits(byte, 8);
    mpz_mul_2exp(res.get_mpz_t(), res.get_mpz_t(), 8);
    res += byte;
  }
  // The full word width is passed on so that zero bytes moved to the top still count: 0x1200 over
  // 2 bytes becomes 0x12 with 4 hex digits requested.
  return write_integer(res, out_base(p), bytes * 8, true);
}

}  // namespace

// Each helper answers nothing when it cannot read its input, and `apply_action` then leaves the
// value as it was.
Out base_action(ActionType t, const Params& p, std::string_view v) {
  using T = ActionType;
  switch (t) {
    case T::dec2Hex: return decimal_to("hex", p, v);
    case T::dec2Bin: return decimal_to("binary", p, v);
    case T::hex2Dec: return to_decimal("hex", p, v);
    case T::bin2Dec: return to_decimal("binary", p, v);
    case T::hex2Bin: return between_bases("hex", "binary", p, v);
    case T::bin2Hex: return between_bases("binary", "hex", p, v);
    case T::oct2Dec: return octal_to_decimal(v);
    case T::dec2Oct: return decimal_to_octal(v);
    case T::hexToFloat: return hex_to_float(p, v);
    case T::floatToHex: return float_to_hex(p, v);
    case T::leftShift: return shift(true, p, v);
    case T::rightShift: return shift(false, p, v);
    case T::bitwiseAnd:
    case T::bitwiseOr:
    case T::bitwiseXor: return with_mask(t, p, v);
    case T::bitwiseNot: return bitwise_not(p, v);
    case T::bitField: return bit_field(p, v);
    case T::signExtend: return sign_extend(p, v);
    case T::popcount: return count_ones(p, v);
    case T::swapEndian: return swap_endian(p, v);
    default: return std::nullopt;
  }
}

}  // namespace regex_analysis::actions::family
