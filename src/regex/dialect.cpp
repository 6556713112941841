#include "regex/dialect.hpp"

#include <utf8proc.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "util/unicode_space.hpp"

namespace regex::dialect {
namespace {

// Word characters: letters, marks, decimal digits, letter numbers,
// connector punctuation and the two join controls.
constexpr std::string_view kWordBody = "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}";
// The Unicode White_Space set.
constexpr std::string_view kSpaceBody =
    "\\t\\n\\x0B\\f\\r\\x20\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}";

bool is_word_cp(utf8proc_int32_t c) {
  if (c == 0x200C || c == 0x200D) return true;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

bool is_space_cp(utf8proc_int32_t c) { return util::is_unicode_space(static_cast<char32_t>(c)); }

// Explicit ranges of every scalar value outside a set, for negated classes
// inside a bracket class (RE2 cannot nest a negated class there).
template <class Pred>
std::string complement_ranges(Pred in_set) {
  std::string out;
  auto emit = [&](utf8proc_int32_t a, utf8proc_int32_t b) {
    out += a == b ? fmt::format("\\x{{{:X}}}", a) : fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", a, b);
  };
  utf8proc_int32_t start = -1;
  for (utf8proc_int32_t c = 0; c <= 0x10FFFF; ++c) {
    bool outside = !(c >= 0xD800 && c <= 0xDFFF) && !in_set(c);
    if (outside && start < 0) start = c;
    if (!outside && start >= 0) {
      emit(start, c - 1);
      start = -1;
    }
  }
  if (start >= 0) emit(start, 0x10FFFF);
  return out;
}

const std::string& not_word_body() {
  static const std::string s = complement_ranges(is_word_cp);
  return s;
}
const std::string& not_space_body() {
  static const std::string s = complement_ranges(is_space_cp);
  return s;
}

bool is_x_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Translator {
 public:
  explicit Translator(std::string_view p) : p_(p) {}

  std::expected<Translated, std::string> run() {
    while (i_ < p_.size()) {
      auto r = in_class_ ? class_item() : item();
      if (!r) return std::unexpected(r.error());
    }
    out_.pattern = std::move(s_);
    return std::move(out_);
  }

 private:
  using Step = std::expected<void, std::string>;

  char peek(std::size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : '\0'; }
  bool at(std::string_view lit) const { return p_.substr(i_, lit.size()) == lit; }

  // Copies "{…}" when it follows, else one character.
  void copy_brace_or(std::size_t single) {
    if (peek() == '{') {
      auto close = p_.find('}', i_);
      std::size_t stop = close == std::string_view::npos ? p_.size() : close + 1;
      s_.append(p_.substr(i_, stop - i_));
      i_ = stop;
    } else {
      std::size_t n = std::min(single, p_.size() - i_);
      s_.append(p_.substr(i_, n));
      i_ += n;
    }
  }

  // Skips white space and comments in extended mode; true when it did.
  bool skip_extended() {
    if (!x_) return false;
    char c = peek();
    if (is_x_space(c)) {
      ++i_;
      return true;
    }
    if (c == '#') {
      auto nl = p_.find('\n', i_);
      i_ = nl == std::string_view::npos ? p_.size() : nl + 1;
      return true;
    }
    return false;
  }

  Step deeper() {
    if (++depth_ > kNestLimit) return std::unexpected(fmt::format("pattern nesting exceeds the limit of {}", kNestLimit));
    return {};
  }

  Step escape_common(char c) {
    switch (c) {
      case 'Q': {
        auto e = p_.find("\\E", i_);
        std::size_t stop = e == std::string_view::npos ? p_.size() : e + 2;
        s_ += "\\Q";
        s_.append(p_.substr(i_, stop - i_));
        i_ = stop;
        return {};
      }
      case 'p': case 'P':
        s_ += '\\';
        s_ += c;
        copy_brace_or(1);
        return {};
      case 'x':
        s_ += "\\x";
        copy_brace_or(2);
        return {};
      case ' ':
        s_ += "\\x20";
        return {};
      case 'u': case 'U': {
        // \u007F, \U0001F600, \u{…} and \U{…} spell a code point.
        s_ += "\\x{";
        if (peek() == '{') {
          auto close = p_.find('}', i_);
          std::size_t stop = close == std::string_view::npos ? p_.size() : close;
          s_.append(p_.substr(i_ + 1, stop - i_ - 1));
          i_ = stop == p_.size() ? stop : stop + 1;
        } else {
          std::size_t want = c == 'u' ? 4 : 8, n = 0;
          while (n < want && i_ < p_.size() && std::isxdigit(static_cast<unsigned char>(p_[i_]))) s_ += p_[i_++], ++n;
        }
        s_ += '}';
        return {};
      }
      default:
        s_ += '\\';
        s_ += c;
        return {};
    }
  }

  // A backslash that ends the pattern stays as written.
  bool at_trailing_backslash() {
    if (i_ < p_.size()) return false;
    s_ += '\\';
    return true;
  }

  // \d \D \w \W \s \S as Unicode classes: whole classes outside brackets,
  // class bodies inside them (RE2 cannot nest a negated class there, so the
  // negations are spelt out as ranges). False for any other escape.
  bool shorthand_class(char e, bool in_brackets) {
    switch (e) {
      case 'd': s_ += "\\p{Nd}"; return true;
      case 'D': s_ += "\\P{Nd}"; return true;
      case 'w': case 'W': case 's': case 'S': break;
      default: return false;
    }
    const bool negated = e == 'W' || e == 'S';
    const std::string_view body = e == 'w' || e == 'W' ? kWordBody : kSpaceBody;
    if (!in_brackets) {
      s_ += negated ? "[^" : "[";
      s_ += body;
      s_ += ']';
    } else if (negated) {
      s_ += e == 'W' ? not_word_body() : not_space_body();
    } else {
      s_ += body;
    }
    return true;
  }

  Step item() {
    if (skip_extended()) return {};
    char c = p_[i_++];
    if (c == '\\') {
      if (at_trailing_backslash()) return {};
      char e = p_[i_++];
      if (shorthand_class(e, false)) return {};
      if (e == 'b' || e == 'B') out_.word_boundary = true;
      if (e == 'A' || e == 'z' || e == 'C') out_.text_anchors = true;
      return escape_common(e);
    }
    if (c == '[') {
      if (auto r = deeper(); !r) return r;
      in_class_ = true;
      class_first_ = true;
      s_ += '[';
      if (peek() == '^') {
        s_ += '^';
        ++i_;
      }
      return {};
    }
    if (c == '(') return group_open();
    if (c == ')') {
      if (!groups_.empty()) {
        x_ = groups_.back();
        groups_.pop_back();
      }
      if (depth_ > 0) --depth_;
      s_ += ')';
      return {};
    }
    s_ += c;
    return {};
  }

  Step group_open() {
    if (auto r = deeper(); !r) return r;
    groups_.push_back(x_);
    if (peek() != '?') {
      s_ += '(';
      return {};
    }
    // Named groups in both spellings.
    if (peek(1) == '<' && peek(2) != '=' && peek(2) != '!') {
      s_ += "(?P<";
      i_ += 2;
      return {};
    }
    // Flag groups: (?flags) and (?flags:…).
    std::size_t j = i_ + 1;
    while (j < p_.size() && (std::isalpha(static_cast<unsigned char>(p_[j])) || p_[j] == '-')) ++j;
    if (j >= p_.size() || (p_[j] != ')' && p_[j] != ':') || j == i_ + 1) {
      s_ += '(';
      return {};
    }
    std::string on, off;
    bool positive = true, x = x_;
    bool bad = false;
    for (std::size_t k = i_ + 1; k < j; ++k) {
      char f = p_[k];
      if (f == '-') {
        if (!positive) bad = true;
        positive = false;
        continue;
      }
      if (f == 'x') {
        x = positive;
        continue;
      }
      if (f == 'u') continue;  // always Unicode
      if (f == 'm' && !positive) out_.text_anchors = true;
      (positive ? on : off) += f;
    }
    if (bad) {
      s_ += '(';
      return {};
    }
    std::string flags = on;
    if (!off.empty()) flags += "-" + off;
    bool scoped = p_[j] == ':';
    i_ = j + 1;
    if (scoped) {
      s_ += flags.empty() ? "(?:" : "(?" + flags + ":";
    } else {
      // (?flags) applies to the rest of the enclosing group.
      groups_.pop_back();
      --depth_;
      if (!flags.empty()) s_ += "(?" + flags + ")";
    }
    x_ = x;
    return {};
  }

  Step class_item() {
    if (skip_extended()) return {};
    bool first = class_first_;
    class_first_ = false;
    char c = p_[i_];
    if (c == ']' && !first) {
      ++i_;
      in_class_ = false;
      --depth_;
      s_ += ']';
      return {};
    }
    if (at("&&") || at("--") || at("~~"))
      return std::unexpected(std::string("character class set operations are not supported"));
    ++i_;
    if (c == '[') {
      if (peek() == ':') {
        auto close = p_.find(":]", i_);
        if (close != std::string_view::npos) {
          s_ += '[';
          s_.append(p_.substr(i_, close + 2 - i_));
          i_ = close + 2;
          return {};
        }
      }
      return std::unexpected(std::string("nested character classes are not supported"));
    }
    if (c == '\\') {
      if (at_trailing_backslash()) return {};
      char e = p_[i_++];
      if (shorthand_class(e, true)) return {};
      return escape_common(e);
    }
    s_ += c;
    return {};
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::string s_;
  Translated out_;
  bool x_ = false;
  bool in_class_ = false;
  bool class_first_ = false;
  std::size_t depth_ = 0;
  std::vector<bool> groups_;  // extended mode outside each open group
};

}  // namespace

std::expected<Translated, std::string> translate(std::string_view pattern) {
  Translator t(pattern);
  return t.run();
}

}  // namespace regex::dialect
