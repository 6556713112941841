#include "regex/char_classes.hpp"

#include <utf8proc.h>

#include <fmt/format.h>

#include <array>
#include <mutex>

#include "util/unicode_space.hpp"

namespace regex::char_classes {
namespace {

bool in(utf8proc_category_t cat, std::initializer_list<utf8proc_category_t> set) {
  for (auto s : set)
    if (s == cat) return true;
  return false;
}

constexpr std::size_t kClasses = static_cast<std::size_t>(Class::ascii) + 1;

// Ranges of the scalar values inside (or outside) the class, as class
// syntax; outside a class they are what its negation matches.
std::string ranges(Class c, bool outside) {
  std::string out;
  auto emit = [&](char32_t a, char32_t b) {
    if (a == b) out += fmt::format("\\x{{{:X}}}", static_cast<std::uint32_t>(a));
    else out += fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  };
  long start = -1;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const bool take = !surrogate && contains(c, cp) != outside;
    if (take && start < 0) start = static_cast<long>(cp);
    if (!take && start >= 0) {
      emit(static_cast<char32_t>(start), cp - 1);
      start = -1;
    }
  }
  if (start >= 0) emit(static_cast<char32_t>(start), 0x10FFFF);
  return out;
}

}  // namespace

bool contains(Class c, char32_t cp) {
  using enum Class;
  const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  switch (c) {
    case word:
      // Letters, marks, decimal digits, letter numbers, connector
      // punctuation and the two join controls.
      return cp == 0x200C || cp == 0x200D ||
             in(cat, {UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT, UTF8PROC_CATEGORY_LM,
                      UTF8PROC_CATEGORY_LO, UTF8PROC_CATEGORY_MN, UTF8PROC_CATEGORY_MC, UTF8PROC_CATEGORY_ME,
                      UTF8PROC_CATEGORY_ND, UTF8PROC_CATEGORY_NL, UTF8PROC_CATEGORY_PC});
    case digit: return cat == UTF8PROC_CATEGORY_ND;
    case space: return util::is_unicode_space(cp);
    case alpha:
      return in(cat, {UTF8PROC_CATEGORY_LU, UTF8PROC_CATEGORY_LL, UTF8PROC_CATEGORY_LT, UTF8PROC_CATEGORY_LM,
                      UTF8PROC_CATEGORY_LO});
    case alnum: return contains(alpha, cp) || cat == UTF8PROC_CATEGORY_ND;
    case upper: return cat == UTF8PROC_CATEGORY_LU;
    case lower: return cat == UTF8PROC_CATEGORY_LL;
    case blank: return cp == '\t' || cat == UTF8PROC_CATEGORY_ZS;
    case cntrl: return cat == UTF8PROC_CATEGORY_CC;
    case xdigit: return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'f') || (cp >= 'A' && cp <= 'F');
    case punct:
      // Punctuation, and the ASCII symbols that POSIX counts as punctuation.
      return in(cat, {UTF8PROC_CATEGORY_PC, UTF8PROC_CATEGORY_PD, UTF8PROC_CATEGORY_PS, UTF8PROC_CATEGORY_PE,
                      UTF8PROC_CATEGORY_PI, UTF8PROC_CATEGORY_PF, UTF8PROC_CATEGORY_PO}) ||
             (cp < 0x80 && in(cat, {UTF8PROC_CATEGORY_SM, UTF8PROC_CATEGORY_SC, UTF8PROC_CATEGORY_SK,
                                    UTF8PROC_CATEGORY_SO}));
    case graph:
      return cat != UTF8PROC_CATEGORY_CN && cat != UTF8PROC_CATEGORY_CC && cat != UTF8PROC_CATEGORY_CS &&
             cat != UTF8PROC_CATEGORY_CO && cat != UTF8PROC_CATEGORY_ZS && cat != UTF8PROC_CATEGORY_ZL &&
             cat != UTF8PROC_CATEGORY_ZP;
    case print: return contains(graph, cp) || cat == UTF8PROC_CATEGORY_ZS;
    case ascii: return cp < 0x80;
  }
  return false;
}

const std::string& body(Class c, bool negated) {
  // The classes by Unicode property, which both engines know and which keep
  // patterns small; a negation inside brackets as the explicit ranges of
  // every other scalar value (RE2 cannot nest a negated class), built once
  // on first use by a pass over the code points.
  static const std::array<std::string, kClasses> own = {
      "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}",  // word
      "\\p{Nd}",                                                  // digit
      "\\t\\n\\x0B\\f\\r\\x20\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
      "\\x{202F}\\x{205F}\\x{3000}",                                // space
      "\\p{L}",                                                   // alpha
      "\\p{L}\\p{Nd}",                                            // alnum
      "",                                                         // upper: ranges
      "",                                                         // lower: ranges
      "\\t\\p{Zs}",                                               // blank
      "\\p{Cc}",                                                  // cntrl
      "0-9A-Fa-f",                                                // xdigit
      "\\p{P}\\x24\\x2B\\x3C-\\x3E\\x5E\\x60\\x7C\\x7E",                   // punct
      "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Cf}",                           // graph
      "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Cf}\\p{Zs}",                     // print
      "\\x00-\\x7F",                                               // ascii
  };
  // Upper and lower case letters are written as ranges even when positive:
  // under case-insensitive matching both engines then widen the same ranges
  // by case folding, where PCRE2 would leave a property as it is.
  static std::array<std::array<std::string, 2>, kClasses> spelt;
  static std::array<std::array<std::once_flag, 2>, kClasses> once;
  const auto i = static_cast<std::size_t>(c);
  if (!negated && c != Class::upper && c != Class::lower) return own[i];
  const std::size_t j = negated ? 1 : 0;
  std::call_once(once[i][j], [&] { spelt[i][j] = ranges(c, negated); });
  return spelt[i][j];
}

std::optional<Class> posix(std::string_view name) {
  using enum Class;
  static constexpr std::pair<std::string_view, Class> names[] = {
      {"alpha", alpha}, {"digit", digit}, {"alnum", alnum}, {"upper", upper}, {"lower", lower},
      {"space", space}, {"blank", blank}, {"cntrl", cntrl}, {"xdigit", xdigit}, {"punct", punct},
      {"graph", graph}, {"print", print}, {"word", word},  {"ascii", ascii}};
  for (const auto& [n, c] : names)
    if (n == name) return c;
  return std::nullopt;
}

}  // namespace regex::char_classes
