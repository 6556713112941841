// The one result-row record of the system (`ResultLine`) with its styled
// spans and cell styles, its compact JSON writer (the line format of spill
// files and of the conversation history), the test that a text is what the
// writer writes, and its strict reader.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::model {

// A styled span of `displayText`; offsets are bytes of the UTF-8 text,
// `end` just past the span.
struct DecorationRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<std::string> fgColor;
  std::optional<std::string> bgColor;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const DecorationRange&) const = default;
};

// Colours of one capture's table cell; a capture without an entry has none.
struct CaptureCellStyle {
  std::optional<std::string> fgColor;
  std::optional<std::string> bgColor;

  bool operator==(const CaptureCellStyle&) const = default;
};

struct ResultLine {
  std::uint64_t lineNumber = 0;
  std::string originalText;
  std::string displayText;
  std::vector<DecorationRange> decorations;
  // Indexed by group number; entry 0 (the whole match) is left empty by the
  // searches and read as `displayText`.
  std::vector<std::string> captures;
  std::map<std::string, CaptureCellStyle> captureStyles;
  std::map<std::string, std::string> scopedCaptures;

  bool operator==(const ResultLine&) const = default;
};

// Appends a JSON string literal (quotes included) with the record escapes:
// \" \\ \n \r \t \b \f, \u00xx for other control bytes, everything else raw.
void append_json_string(std::string& out, std::string_view text);

// Appends the compact JSON text of one record (no line break at its end).
// Fails only for texts that are not valid UTF-8, which no reader could take
// back; `out` is then left as it was.
std::expected<void, std::string> write_result_line(std::string& out, const ResultLine& row);

// Whether `text` is exactly what `write_result_line` writes for `row`, told
// without writing it. For a `text` that is valid UTF-8 (as every line a
// reader of the record files hands on is); the writer's check of the row's
// texts is then not needed.
bool is_written_form(std::string_view text, const ResultLine& row);

// The compact text of one record.
std::expected<std::string, std::string> result_line_to_json(const ResultLine& row);

// A JSON array of compact records separated by "," ("[]" for none).
std::expected<std::string, std::string> result_lines_to_json(const std::vector<ResultLine>& rows);

// Reads one record from a text that holds exactly one JSON value (white space
// around it allowed). Errors are "{message} at line {l} column {c}".
std::expected<ResultLine, std::string> read_result_line(std::string_view text);

}  // namespace regex_analysis::model
