// Tokeniser: main scan, then the hex-bytes joining pass.
#include "regex_analysis/discovery/tokenizer.hpp"

#include <cstdint>

namespace regex_analysis::discovery {

namespace {

using u8 = unsigned char;

bool is_letter(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
bool is_hex(u8 c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The dot belongs to the set so that "a.b.c" is read in one go; scan hands back a dot that ends
// the word.
bool is_word_byte(u8 c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
bool is_space(u8 c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_slash_path(u8 c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~';
}
bool is_backslash_path(u8 c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == ':' || c == '\\' || c == '_';
}
// Decides only between Punct and Other for a single ASCII byte. Characters not listed, such as ";"
// or ".", become Other.
bool is_punct(u8 c) {
  switch (c) {
    case '[': case ']': case '(': case ')': case '{': case '}': case ':': case '=': case ',':
    case '<': case '>': case '|': case '+': case '-': case '*': case '/': case '\\': case '\'':
    case '"': case '@': case '#': case '$': case '%': case '^': case '&': case '~': case '`':
      return true;
    default:
      return false;
  }
}

// Length of the well-formed UTF-8 character at `p`, 0 when the bytes there
// do not form one.
std::size_t utf8_length(std::string_view s, std::size_t p) {
  const u8 c = static_cast<u8>(s[p]);
  std::size_t n = 0;
  std::uint32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The narrowed ranges reject overlong forms (after E0 and F0), surrogates (after ED) and
    // values above U+10FFFF (after F4). The lead bytes C0, C1 and F5 to FF match no case at all.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else return 0;
  // A character cut off by the end of the line counts as malformed, and this test also keeps the
  // loop below from reading past the end.
  if (p + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const u8 b = static_cast<u8>(s[p + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return n;
}

// The output of the scan: slots of `out` from an earlier line are reused,
// so their texts keep their storage.
struct Emitter {
  std::vector<Token>& out;
  // Number of slots filled for this line. Slots from here on may still hold tokens of an earlier
  // line until scan trims the vector.
  std::size_t used = 0;
  void operator()(std::string_view text, TokenKind kind) {
    if (used == out.size()) out.emplace_back();
    out[used].text.assign(text);
    out[used].kind = kind;
    ++used;
  }
  bool last_is_space() const { return used > 0 && out[used - 1].kind == TokenKind::Space; }
};

void scan(std::string_view s, std::vector<Token>& tokens) {
  Emitter emit{tokens};
  const std::size_t n = s.size();
  auto at = [&](std::size_t i) -> u8 { return static_cast<u8>(s[i]); };
  std::size_t p = 0;
  // Every case moves p forward by at least one byte, so the loop ends. The order of the cases
  // matters, since the first that fits takes the text.
  while (p < n) {
    const u8 c = at(p);
    const std::size_t start = p;
    if (is_space(c)) {
      while (p < n && is_space(at(p))) ++p;
      // A run of any length or mix of whitespace becomes a single blank, so lines that differ only
      // in spacing give equal tokens.
      if (!emit.last_is_space()) emit(" ", TokenKind::Space);
      continue;
    }
    // Must come before the digit case, which would split "0x1F" into the Int "0" and the Ident
    // "x1F".
    if (c == '0' && p + 1 < n && (at(p + 1) == 'x' || at(p + 1) == 'X')) {
      p += 2;
      while (p < n && is_hex(at(p))) ++p;
      emit(s.substr(start, p - start), TokenKind::Hex);
      continue;
    }
    if (is_digit(c)) {
      while (p < n && is_digit(at(p))) ++p;
      TokenKind kind = TokenKind::Int;
      // The dot is taken only when a digit follows: "5." gives Int "5" and a separate ".", and
      // "1.2.3" gives Float "1.2", then "." and Int "3".
      if (p + 1 < n && at(p) == '.' && is_digit(at(p + 1))) {
        p += 1;
        while (p < n && is_digit(at(p))) ++p;
        kind = TokenKind::Float;
      }
      emit(s.substr(start, p - start), kind);
      continue;
    }
    if (is_letter(c) || c == '_') {
      while (p < n && is_word_byte(at(p))) ++p;
      // A double colon continues the name only before a letter, so "std::vector" is one token
      // while "key:value" is three.
      while (p + 2 < n && at(p) == ':' && at(p + 1) == ':' && is_letter(at(p + 2))) {
        p += 2;
        while (p < n && is_word_byte(at(p))) ++p;
      }
      // Gives one final dot back to the scan, so "done." yields the Word "done" and then ".". The
      // first byte is a letter or underscore, so the token cannot become empty.
      if (at(p - 1) == '.') --p;
      const std::string_view text = s.substr(start, p - start);
      const bool dot = text.find('.') != std::string_view::npos;
      const bool colons = text.find("::") != std::string_view::npos;
      TokenKind kind = TokenKind::Word;
      // A dot outranks an underscore or digit: "my_mod.x1" is Dotted, "ns::a.b", "my_var" and
      // "abc1" are Ident, and plain "error" stays Word.
      if (dot) kind = colons ? TokenKind::Ident : TokenKind::Dotted;
      else if (colons || text.find('_') != std::string_view::npos) kind = TokenKind::Ident;
      else {
        for (char ch : text)
          if (is_digit(static_cast<u8>(ch))) {
            kind = TokenKind::Ident;
            break;
          }
      }
      emit(text, kind);
      continue;
    }
    if (c == '~' && p + 1 < n && at(p + 1) == '/') {
      p += 1;
      while (p < n && is_slash_path(at(p))) ++p;
      emit(s.substr(start, p - start), TokenKind::FilePath);
      continue;
    }
    // The colon is not part of a drive letter's token: "C:\dir" becomes Word "C", Punct ":" and
    // FilePath "\dir".
    if (c == '\\' && p + 1 < n && is_letter(at(p + 1))) {
      p += 1;
      while (p < n && is_backslash_path(at(p))) ++p;
      emit(s.substr(start, p - start), TokenKind::FilePath);
      continue;
    }
    // A slash directly after a word also starts a path, so "a/b" gives Word "a" and FilePath "/b";
    // a slash before a space falls through to Punct.
    if (c == '/' && p + 1 < n && (is_letter(at(p + 1)) || is_digit(at(p + 1)))) {
      p += 1;
      while (p < n && is_slash_path(at(p))) ++p;
      emit(s.substr(start, p - start), TokenKind::FilePath);
      continue;
    }
    if (c >= 0x80) {
      // A whole character stays one token; a byte that starts none is read
      // as the Latin-1 character of its value, so the token is valid UTF-8.
      if (const std::size_t len = utf8_length(s, p)) {
        emit(s.substr(p, len), TokenKind::Other);
        p += len;
      } else {
        // Builds the two-byte UTF-8 form by hand: a stray E9 becomes C3 A9.
        const char two[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        emit(std::string_view(two, 2), TokenKind::Other);
        p += 1;
      }
      continue;
    }
    emit(s.substr(p, 1), is_punct(c) ? TokenKind::Punct : TokenKind::Other);
    p += 1;
  }
  // Cuts off the tokens left over from a longer earlier line.
  tokens.resize(emit.used);
}

bool hex_pair(const Token& t) {
  // Two hex digits can arrive as Word ("ab"), Int ("12") or Ident ("a1"), so the text check below
  // makes the real decision.
  if (t.kind != TokenKind::Word && t.kind != TokenKind::Int && t.kind != TokenKind::Ident) return false;
  return t.text.size() == 2 && is_hex(static_cast<u8>(t.text[0])) && is_hex(static_cast<u8>(t.text[1]));
}

// Compacts the vector in place. The write index w never passes the read index i, so no unread
// token is overwritten.
void join_hex_bytes(std::vector<Token>& tokens) {
  std::size_t w = 0;
  const std::size_t n = tokens.size();
  std::size_t i = 0;
  while (i < n) {
    if (hex_pair(tokens[i]) && i + 2 < n) {
      // j ends on the last pair of the run. For "de ad be x" it goes from 0 to 2 to 4; the joined
      // token is "de ad be" and reading resumes at 5, the space before "x".
      std::size_t j = i;
      while (j + 2 < n && tokens[j + 1].kind == TokenKind::Space && hex_pair(tokens[j + 2])) j += 2;
      if (j > i) {
        Token joined{std::move(tokens[i].text), TokenKind::HexBytes};
        for (std::size_t k = i + 2; k <= j; k += 2) {
          joined.text.push_back(' ');
          joined.text += tokens[k].text;
        }
        tokens[w++] = std::move(joined);
        i = j + 1;
        continue;
      }
    }
    // Skips the move while nothing has been joined yet, since moving a string onto itself may lose
    // its text.
    if (w != i) tokens[w] = std::move(tokens[i]);
    ++w;
    ++i;
  }
  tokens.resize(w);
}

}  // namespace

void tokenize_into(std::string_view line, std::vector<Token>& out) {
  // The joining pass needs the finished list, in which the scan has already reduced each gap to
  // one Space token.
  scan(line, out);
  join_hex_bytes(out);
}

std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> out;
  tokenize_into(line, out);
  return out;
}

}  // namespace regex_analysis::discovery
