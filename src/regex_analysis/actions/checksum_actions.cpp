// Checksums: crc (any width up to 64 bits, with reflection) and parity.
#include <bit>
#include <cstdint>
#include <vector>

#include "regex_analysis/actions/action_choices.hpp"
#include "regex_analysis/actions/action_families.hpp"
#include "util/hex_text.hpp"
#include "util/unicode_space.hpp"
#include "regex_analysis/expressions/number_text.hpp"

namespace regex_analysis::actions::family {

namespace {

using util::hex_digit;

// Hex-encoded bytes: an optional 0x prefix, white space ignored, an odd
// number of digits read with a leading 0; another character fails.
std::optional<std::vector<std::uint8_t>> hex_bytes(std::string_view v) {
  std::string_view t = util::trim_unicode(v);
  if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
  std::string digits;
  for (char c : t) {
    if (c == ' ' || c == '\t') continue;
    if (hex_digit(c) < 0) return std::nullopt;
    digits += c;
  }
  // A lone "0x" or blank input carries no bytes and counts as unreadable, not as an empty message.
  if (digits.empty()) return std::nullopt;
  // Pairs are formed from the left, so the padding keeps the low digits together: "ABC" becomes
  // the bytes 0A BC.
  if (digits.size() % 2) digits = "0" + digits;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1])));
  return out;
}

// A CRC parameter: 0x dropped, non-hex characters dropped, low W bits.
std::uint64_t crc_param(std::string_view text, int width) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  std::uint64_t v = 0;
  for (char c : text) {
    int d = hex_digit(c);
    // Digits beyond 16 push the earliest ones out of the top, so the last 16 count.
    if (d >= 0) v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  // Shifting by 64 is undefined in C++, so full width skips the mask. A polynomial written with
  // its top term loses it here: "11021" at width 16 becomes 0x1021.
  return width >= 64 ? v : v & ((std::uint64_t{1} << width) - 1);
}

// Mirrors the low `bits` bits and drops the rest: 0x01 over 8 bits becomes 0x80. `bits` must not
// exceed 64, or the shifts are undefined.
std::uint64_t reflect(std::uint64_t v, int bits) {
  std::uint64_t r = 0;
  for (int i = 0; i < bits; ++i)
    if (v & (std::uint64_t{1} << i)) r |= std::uint64_t{1} << (bits - 1 - i);
  return r;
}

Out crc(const Params& p, std::string_view v) {
  const auto& r = p.raw;
  int w = r.bitWidth.value_or(choices::kDefaultCrcWidth);
  if (w < 1 || w > 64) w = choices::kDefaultCrcWidth;
  // An empty text counts as missing and takes the default. The view points into `p` or the
  // default, and `crc_param` reads it at once.
  auto text_or = [](bool has, const std::string& s, std::string_view dflt) {
    return has && !s.empty() ? std::string_view(s) : dflt;
  };
  std::uint64_t poly = crc_param(text_or(p.has_text, p.text, choices::kDefaultCrcPoly), w);
  std::uint64_t reg = crc_param(text_or(p.has_find, p.find, choices::kDefaultCrcSeed), w);
  std::uint64_t xorout = crc_param(text_or(p.has_replace, p.replaceWith, choices::kDefaultCrcXorOut), w);
  std::string refl = r.direction.value_or("none");
  bool ref_in = refl == "input" || refl == "both";
  bool ref_out = refl == "output" || refl == "both";
  std::vector<std::uint8_t> data;
  // Only "ascii" takes the raw bytes of the value; any other base name is read as hex.
  if (r.inputBase.value_or("hex") == "ascii") {
    data.assign(v.begin(), v.end());
  } else {
    auto b = hex_bytes(v);
    if (!b) return std::nullopt;
    data = std::move(*b);
  }
  std::uint64_t top = std::uint64_t{1} << (w - 1);
  std::uint64_t mask = w >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1;
  for (std::uint8_t byte : data) {
    std::uint8_t b = ref_in ? static_cast<std::uint8_t>(reflect(byte, 8)) : byte;
    // Message bits enter one at a time, highest first, against the top of the register, which lets
    // widths below 8 work too. At width 8 with polynomial 0x07 and register 0, byte 0x01 causes
    // feedback on its last bit alone and leaves 0x07.
    for (int i = 7; i >= 0; --i) {
      bool in = (b >> i) & 1;
      bool fb = ((reg & top) != 0) != in;
      reg = (reg << 1) & mask;
      if (fb) reg ^= poly;
    }
  }
  // Reflection covers the w register bits and must come before the final xor, whose constant is
  // not reflected.
  if (ref_out) reg = reflect(reg, w);
  reg = (reg ^ xorout) & mask;
  std::string out = r.outputBase.value_or("hex");
  mpz_class m;
  // Decimal text carries all 64 bits into GMP even where `unsigned long` has 32.
  m.set_str(std::to_string(reg), 10);
  if (out == "decimal") return m.get_str(10);
  if (out == "binary") return expressions::numbers::big_to_string(m, 2, static_cast<std::size_t>(w));
  return expressions::numbers::big_to_string(m, 16, static_cast<std::size_t>((w + 3) / 4));
}

Out parity(const Params& p, std::string_view v) {
  std::string in = p.raw.inputBase.value_or("hex");
  std::uint64_t ones = 0;
  if (in == "ascii") {
    // The loop variable is unsigned because `std::popcount` accepts only unsigned types.
    for (unsigned char c : v) ones += static_cast<std::uint64_t>(std::popcount(c));
  } else if (in == "binary") {
    std::string_view t = util::trim_unicode(v);
    if (t.starts_with("0b") || t.starts_with("0B")) t.remove_prefix(2);
    if (t.empty()) return std::nullopt;
    // Spaces and underscores pass as separators between digits; any other character makes the
    // value unreadable.
    for (char c : t) {
      if (c == '1') ++ones;
      else if (c != '0' && c != ' ' && c != '_') return std::nullopt;
    }
  } else if (in == "decimal") {
    std::string_view t = util::trim_unicode(v);
    // The sign is dropped, so the ones of the magnitude are counted: -7 has three.
    if (t.starts_with('-')) t.remove_prefix(1);
    auto n = expressions::numbers::parse_unsigned_big(t, 10);
    if (!n) return std::nullopt;
    ones = mpz_popcount(n->get_mpz_t());
  } else {
    auto b = hex_bytes(v);
    if (!b) return std::nullopt;
    for (auto c : *b) ones += static_cast<std::uint64_t>(std::popcount(c));
  }
  bool odd_type = p.raw.direction.value_or("even") == "odd";
  // The bit brings the total number of ones to the wanted parity. 0x07 has three ones, so even
  // parity answers "1" and odd parity "0".
  bool bit = odd_type ? (ones % 2 == 0) : (ones % 2 == 1);
  return std::string(bit ? "1" : "0");
}

}  // namespace

Out checksum_action(ActionType t, const Params& p, std::string_view v) {
  if (t == ActionType::crc) return crc(p, v);
  if (t == ActionType::parity) return parity(p, v);
  return std::nullopt;
}

}  // namespace regex_analysis::actions::family
