// Small text helpers shared by all areas: trimming, prefixes, UTF-8 checks
// and encoding, quoting for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

std::string_view trim(std::string_view s);
// The text without the UTF-8 byte-order mark that editors on some systems
// put before a file's first character.
std::string_view without_utf8_bom(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
// Equality with ASCII letters compared case-insensitively ("Left", "left").
bool iequals_ascii(std::string_view a, std::string_view b);
// True when every byte is below 0x80; most log lines are ASCII, and eight
// bytes at a time settle them before any UTF-8 check.
bool is_ascii(std::string_view s);
// The UTF-8 step at byte `i` of `s`: the length of the well-formed character
// that starts there (`valid`), or else of the maximal invalid subpart that
// one U+FFFD replaces: its lead byte and the continuation bytes that could
// still have completed it (one byte when it is no lead byte).
struct Utf8Step {
  std::size_t length;
  bool valid;
};
Utf8Step utf8_step(std::string_view s, std::size_t i);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string to_valid_utf8(std::string_view s);
bool is_valid_utf8(std::string_view s);
// Appends the UTF-8 bytes of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);
// The text in double quotes as messages show a path or a value: quotes and
// backslashes escaped, \n \r \t \0, other control bytes as \u{hex}.
std::string quoted(std::string_view s);
// Every non-overlapping occurrence of `what`, left to right, replaced by
// `with`; an empty `what` leaves the text as it is.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with);

}  // namespace util
