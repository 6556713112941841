#include "regex/dialect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "regex/char_classes.hpp"

namespace regex::dialect {
namespace {

bool is_x_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Translator {
 public:
  explicit Translator(std::string_view p) : p_(p) {}

  std::expected<Translated, std::string> run() {
    while (i_ < p_.size()) {
      auto r = in_class_ ? class_item() : item();
      if (!r) return std::unexpected(r.error());
    }
    out_.pcre2_pattern = with_explicit_boundaries();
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

  // \d \D \w \W \s \S as explicit classes: whole classes outside
  // brackets, class bodies inside them (RE2 cannot nest a negated class
  // there, so a negation is spelt out as the ranges outside the class).
  // False for any other escape.
  bool shorthand_class(char e, bool in_brackets) {
    using char_classes::Class;
    Class c;
    switch (e) {
      case 'd': case 'D': c = Class::digit; break;
      case 'w': case 'W': c = Class::word; break;
      case 's': case 'S': c = Class::space; break;
      default: return false;
    }
    const bool negated = e == 'D' || e == 'W' || e == 'S';
    if (!in_brackets) {
      s_ += negated ? "[^" : "[";
      s_ += char_classes::body(c, false);
      s_ += ']';
    } else {
      s_ += char_classes::body(c, negated);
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
      if (e == 'b' || e == 'B') {
        out_.word_boundary = true;
        boundaries_.push_back({s_.size(), e == 'B'});
      }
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
        const char q = peek();
        if (q == '*' || q == '+' || q == '?' || q == '{') out_.repeated_groups = true;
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
          // A POSIX class by the same definitions as the escapes.
          std::string_view name = p_.substr(i_ + 1, close - i_ - 1);
          const bool negated = !name.empty() && name.front() == '^';
          if (negated) name.remove_prefix(1);
          if (auto c = char_classes::posix(name)) {
            s_ += char_classes::body(*c, negated);
          } else {
            s_ += '[';
            s_.append(p_.substr(i_, close + 2 - i_));
          }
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

  // The pattern with each \b and \B written as look-arounds on the word
  // class, for PCRE2 (whose own word set is not the one of \w).
  std::string with_explicit_boundaries() const {
    if (boundaries_.empty()) return s_;
    const std::string w = "[" + char_classes::body(char_classes::Class::word, false) + "]";
    // After a word character: no word character follows (\b) or one does
    // (\B); elsewhere the other way round.
    const std::string at = "(?(?<=" + w + ")(?!" + w + ")|(?=" + w + "))";
    const std::string not_at = "(?(?<=" + w + ")(?=" + w + ")|(?!" + w + "))";
    std::string out;
    std::size_t from = 0;
    for (const auto& [pos, negated] : boundaries_) {
      out.append(s_, from, pos - from);
      out += negated ? not_at : at;
      from = pos + 2;  // the escape written there
    }
    out.append(s_, from, std::string::npos);
    return out;
  }

  struct Boundary {
    std::size_t pos;  // where its escape stands in `s_`
    bool negated;
  };
  std::vector<Boundary> boundaries_;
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
