// Tokenizer shared by the floating-point and the integer math languages.
#include "regex_analysis/expressions/expr_lexer.hpp"

#include <fmt/format.h>

namespace regex_analysis::expressions {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

// At each position a number is tried first, then a name, a reference and the operators. A
// successful list ends with an End token at the text's length; TokenCursor stays on it, which is
// why peek() needs no bounds check.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view s,
                                                        const std::vector<std::string_view>& ops) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    std::size_t start = i;
    // A leading dot starts a number only before a digit: ".5" is one, while a lone "." goes on to
    // the operators.
    if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
      if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X' || s[i + 1] == 'b' ||
                                           s[i + 1] == 'B' || s[i + 1] == 'o' || s[i + 1] == 'O')) {
        // Setting this bit turns the letter to lower case, so the digit tests need only one form.
        char k = static_cast<char>(s[i + 1] | 0x20);
        i += 2;
        std::size_t d = i;
        while (i < s.size() && is_hex(s[i])) ++i;
        // Hex digits are taken for every prefix and tested afterwards, so 0b12 is refused as a
        // whole instead of splitting into 0b1 and 2.
        std::string_view digits = s.substr(d, i - d);
        bool ok = !digits.empty();
        for (char ch : digits) {
          if (k == 'b' && ch != '0' && ch != '1') ok = false;
          if (k == 'o' && (ch < '0' || ch > '7')) ok = false;
        }
        // A name character straight after the digits, as in 0x1G, spoils the literal too.
        if (!ok || (i < s.size() && is_name_char(s[i])))
          return std::unexpected(fmt::format("invalid number literal '{}' at position {}",
                                             s.substr(start, i - start + (i < s.size() ? 1 : 0)),
                                             start));
        out.push_back({TokKind::Number, std::string(s.substr(start, i - start)), start});
        continue;
      }
      while (i < s.size() && is_digit(s[i])) ++i;
      // The fraction may be empty: "1." is a number.
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
      }
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent is taken only when it has a digit. For "2e+" `i` stays on the `e`, and the
        // check for a name character below refuses the literal.
        if (j < s.size() && is_digit(s[j])) {
          i = j;
          while (i < s.size() && is_digit(s[i])) ++i;
        }
      }
      if (i < s.size() && is_name_char(s[i]))
        return std::unexpected(
            fmt::format("invalid number literal '{}' at position {}", s.substr(start, i - start + 1), start));
      out.push_back({TokKind::Number, std::string(s.substr(start, i - start)), start});
      continue;
    }
    if (is_name_start(c)) {
      while (i < s.size() && is_name_char(s[i])) ++i;
      out.push_back({TokKind::Name, std::string(s.substr(start, i - start)), start});
      continue;
    }
    if (c == '$') {
      ++i;
      std::size_t r = i;
      while (i < s.size() && is_name_char(s[i])) ++i;
      if (i == r) return std::unexpected(fmt::format("missing capture reference after '$' at position {}", start));
      // A dot joins the reference only before a name character: "$a.1" is one reference, while the
      // dot ending "$a." is left to the operators.
      while (i + 1 < s.size() && s[i] == '.' && is_name_char(s[i + 1])) {
        ++i;
        while (i < s.size() && is_name_char(s[i])) ++i;
      }
      out.push_back({TokKind::Ref, std::string(s.substr(r, i - r)), start});
      continue;
    }
    bool matched = false;
    // `ops` must hold no empty symbol: it would match without moving `i`, and the loop would not
    // end.
    for (auto op : ops) {
      if (s.substr(i).starts_with(op)) {
        out.push_back({TokKind::Op, std::string(op), start});
        i += op.size();
        matched = true;
        break;
      }
    }
    if (!matched) {
      // Takes in the UTF-8 continuation bytes, so the message shows a whole character: for "é",
      // two bytes long, n becomes 2.
      std::size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      return std::unexpected(fmt::format("unexpected character '{}' at position {}", s.substr(i, n), i));
    }
  }
  out.push_back({TokKind::End, "", s.size()});
  return out;
}

int literal_radix(std::string_view t) {
  // A prefix with nothing after it counts as none.
  if (t.size() <= 2 || t[0] != '0') return 0;
  switch (t[1]) {
    case 'x': case 'X': return 16;
    case 'b': case 'B': return 2;
    case 'o': case 'O': return 8;
    default: return 0;
  }
}

std::string TokenCursor::unexpected() const {
  const Token& t = peek();
  if (t.kind == TokKind::End) return "unexpected end of expression";
  // The tokenizer stored the reference without its "$", so it is put back for the reader.
  std::string shown = t.kind == TokKind::Ref ? "$" + t.text : t.text;
  return fmt::format("unexpected '{}' at position {}", shown, t.pos);
}

std::string TokenCursor::expect_op(std::string_view op) {
  if (accept(op)) return {};
  if (peek().kind == TokKind::End) return fmt::format("missing '{}' at end of expression", op);
  return fmt::format("expected '{}' at position {}", op, peek().pos);
}

}  // namespace regex_analysis::expressions
