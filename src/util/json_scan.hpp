// The token and punctuation scanners that both JSON readers share (the
// document parser and the record readers that read straight into structs),
// so that their syntax messages and error positions cannot drift apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_reader.hpp"

namespace util::json::scan {

// A syntax error's message, without its position: the scanner leaves the
// offset where the reader reports it (just past the offending character).
using Fault = std::optional<std::string_view>;

void skip_ws(std::string_view s, std::size_t& i);

// The first offset from `i` on of a byte that a JSON string cannot hold
// raw: a quote, a backslash or a control byte below 0x20; `s.size()` when
// there is none. Eight bytes are looked at a time.
std::size_t plain_run_end(std::string_view s, std::size_t i);

// s[i] is the opening quote; decodes escapes into `out`.
Fault string(std::string_view s, std::size_t& i, std::string& out);
// s[i] is '-' or a digit; `is_int` tells whether there is no fraction or exponent.
Fault number(std::string_view s, std::size_t& i, bool& is_int);
// One of "true", "false", "null".
Fault literal(std::string_view s, std::size_t& i, std::string_view word);

// s[i] is '[' (or '{'): consumes it and white space; `empty` when the
// closing bracket follows at once (it is consumed too).
Fault list_open(std::string_view s, std::size_t& i, bool& empty);
Fault object_open(std::string_view s, std::size_t& i, bool& empty);
// Before each list element: white space, and no closing bracket.
Fault list_item(std::string_view s, std::size_t& i);
// Reads `"key":` with the white space around it and leaves i at the value.
Fault object_key(std::string_view s, std::size_t& i, std::string& key);
// After an element or member: "," (closed false) or the closing bracket
// (closed true), each consumed.
Fault list_next(std::string_view s, std::size_t& i, bool& closed);
Fault object_next(std::string_view s, std::size_t& i, bool& closed);

// Line and column of an offset, counted the way the reader's messages count
// them: lines from 1, the column is the number of bytes read since the last
// line feed. Counting resumes where the previous call stopped, so a parser
// that asks as it goes pays for each byte once.
class LineCounter {
 public:
  Position at(std::string_view s, std::size_t offset);

 private:
  std::size_t done_ = 0;
  Position pos_;
};

}  // namespace util::json::scan
