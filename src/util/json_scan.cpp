/*
 * Moves one offset through JSON text, token by token, while the caller picks each call and builds
 * the values. Every scanner advances that shared offset over what it accepts and on a fault leaves
 * it where the error position is taken. A list goes list_open, then, unless empty, list_item, the
 * value and list_next until closed; an object does the same with object_key. LineCounter turns the
 * offset into a line and column.
 */
#include "util/json_scan.hpp"

#include <cstdint>
#include <cstring>

#include "util/text.hpp"

namespace util::json::scan {

namespace {

bool eof(std::string_view s, std::size_t i) { return i >= s.size(); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Takes exactly four digits in either case, four bits each: `00e9` gives 0xE9. A wrong digit is
// consumed before the fault returns.
Fault hex4(std::string_view s, std::size_t& i, std::uint32_t& cp) {
  cp = 0;
  for (int k = 0; k < 4; ++k) {
    if (eof(s, i)) return "EOF while parsing a string";
    char h = s[i++];
    cp <<= 4;
    if (h >= '0' && h <= '9') cp |= static_cast<std::uint32_t>(h - '0');
    else if (h >= 'a' && h <= 'f') cp |= static_cast<std::uint32_t>(h - 'a' + 10);
    else if (h >= 'A' && h <= 'F') cp |= static_cast<std::uint32_t>(h - 'A' + 10);
    else return "invalid escape";
  }
  return std::nullopt;
}

// After the opening bracket: white space, then `empty` if `close` follows.
Fault opened(std::string_view s, std::size_t& i, char close, std::string_view eof_message,
             bool& empty) {
  ++i;
  skip_ws(s, i);
  if (eof(s, i)) return eof_message;
  empty = s[i] == close;
  if (empty) ++i;
  return std::nullopt;
}

// `closed` is set only on success. A wrong character is consumed first, so `[1 2]` faults just
// after the 2.
Fault next(std::string_view s, std::size_t& i, char close, std::string_view eof_message,
           std::string_view expected, bool& closed) {
  skip_ws(s, i);
  if (eof(s, i)) return eof_message;
  char c = s[i++];
  if (c == ',') {
    closed = false;
    return std::nullopt;
  }
  if (c == close) {
    closed = true;
    return std::nullopt;
  }
  return expected;
}

}  // namespace

void skip_ws(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

std::size_t plain_run_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // A byte of w is zero, or below 0x20: the usual word tricks.
  auto zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // XOR makes a matching quote or backslash byte zero, and the last term catches bytes below
    // 0x20. Bytes from 0x80 up are masked out, so UTF-8 passes as plain. A borrow may also mark a
    // byte above a real hit, so the mask only stops the word loop and the byte loop finds the
    // exact place.
    const std::uint64_t special =
        zero_byte(w ^ (kOnes * '"')) | zero_byte(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w & kHigh);
    if (special) break;
  }
  while (i < s.size() && s[i] != '"' && s[i] != '\\' && static_cast<unsigned char>(s[i]) >= 0x20) ++i;
  return i;
}

// Appends to `out` without clearing it, so a reused buffer must be emptied first. After a fault it
// keeps what was decoded so far.
Fault string(std::string_view s, std::size_t& i, std::string& out) {
  ++i;  // opening quote
  while (true) {
    std::size_t run = i;
    i = plain_run_end(s, i);
    out.append(s.data() + run, i - run);
    if (eof(s, i)) return "EOF while parsing a string";
    char c = s[i++];
    if (c == '"') return std::nullopt;
    if (c != '\\') return "control character (\\u0000-\\u001F) found while parsing a string";
    if (eof(s, i)) return "EOF while parsing a string";
    switch (s[i++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t cp = 0;
        if (auto f = hex4(s, i, cp)) return f;
        if (cp >= 0xD800 && cp < 0xDC00) {
          if (!(i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u'))
            return "lone leading surrogate in hex escape";
          i += 2;
          std::uint32_t lo = 0;
          if (auto f = hex4(s, i, lo)) return f;
          if (lo < 0xDC00 || lo > 0xDFFF) return "lone leading surrogate in hex escape";
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return "lone leading surrogate in hex escape";
        }
        util::append_utf8(out, cp);
        break;
      }
      default: return "invalid escape";
    }
  }
}

Fault number(std::string_view s, std::size_t& i, bool& is_int) {
  is_int = true;
  if (s[i] == '-') ++i;
  if (eof(s, i)) return "EOF while parsing a value";
  // A leading zero must stand alone: `01` faults with the 1 already consumed.
  if (s[i] == '0') {
    ++i;
    if (!eof(s, i) && digit(s[i])) {
      ++i;
      return "invalid number";
    }
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (!eof(s, i) && digit(s[i])) ++i;
  } else {
    ++i;
    return "invalid number";
  }
  if (!eof(s, i) && s[i] == '.') {
    is_int = false;
    ++i;
    if (eof(s, i)) return "EOF while parsing a value";
    if (!digit(s[i++])) return "invalid number";
    while (!eof(s, i) && digit(s[i])) ++i;
  }
  if (!eof(s, i) && (s[i] == 'e' || s[i] == 'E')) {
    is_int = false;
    ++i;
    if (!eof(s, i) && (s[i] == '+' || s[i] == '-')) ++i;
    if (eof(s, i)) return "EOF while parsing a value";
    if (!digit(s[i++])) return "invalid number";
    while (!eof(s, i) && digit(s[i])) ++i;
  }
  return std::nullopt;
}

// Stops just past the first byte that differs. What follows the word is not looked at: `nullx`
// succeeds with i at the x, left for the next call.
Fault literal(std::string_view s, std::size_t& i, std::string_view word) {
  for (char w : word) {
    if (eof(s, i)) return "EOF while parsing a value";
    if (s[i++] != w) return "expected ident";
  }
  return std::nullopt;
}

Fault list_open(std::string_view s, std::size_t& i, bool& empty) {
  return opened(s, i, ']', "EOF while parsing a list", empty);
}

Fault object_open(std::string_view s, std::size_t& i, bool& empty) {
  return opened(s, i, '}', "EOF while parsing an object", empty);
}

// A bracket here means `[1,]`, since list_open has already consumed the one of an empty list.
Fault list_item(std::string_view s, std::size_t& i) {
  skip_ws(s, i);
  if (eof(s, i)) return "EOF while parsing a list";
  if (s[i] == ']') {
    ++i;
    return "trailing comma";
  }
  return std::nullopt;
}

Fault object_key(std::string_view s, std::size_t& i, std::string& key) {
  skip_ws(s, i);
  if (eof(s, i)) return "EOF while parsing an object";
  if (s[i] != '"') return s[i++] == '}' ? "trailing comma" : "key must be a string";
  if (auto f = string(s, i, key)) return f;
  skip_ws(s, i);
  if (eof(s, i)) return "EOF while parsing an object";
  if (s[i++] != ':') return "expected `:`";
  skip_ws(s, i);
  if (eof(s, i)) return "EOF while parsing a value";
  return std::nullopt;
}

Fault list_next(std::string_view s, std::size_t& i, bool& closed) {
  return next(s, i, ']', "EOF while parsing a list", "expected `,` or `]`", closed);
}

Fault object_next(std::string_view s, std::size_t& i, bool& closed) {
  return next(s, i, '}', "EOF while parsing an object", "expected `,` or `}`", closed);
}

Position LineCounter::at(std::string_view s, std::size_t offset) {
  if (offset < done_) *this = LineCounter();
  for (; done_ < offset && done_ < s.size(); ++done_) {
    if (s[done_] == '\n') {
      ++pos_.line;
      pos_.column = 0;
    } else {
      ++pos_.column;
    }
  }
  return pos_;
}

}  // namespace util::json::scan
