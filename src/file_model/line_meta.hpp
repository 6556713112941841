// Per-line edits and styles of a text source: the stored actions of a line
// (text replacements and decorated spans, byte offsets), the function that
// applies them to the line's text, and the decorated line records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace file_model::line_meta {

// Replace the bytes [start, end) of the line with `text`.
struct Replace {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const Replace&) const = default;
};

// Style the bytes [start, end) of the line as stored.
struct Decorate {
  std::optional<std::string> fg_color;
  std::optional<std::string> bg_color;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool underline = false;
  bool operator==(const Decorate&) const = default;
};

using MetaAction = std::variant<Replace, Decorate>;

struct LineDecorationRange {
  std::uint64_t start = 0;  // byte offsets into the returned text
  std::uint64_t end = 0;
  std::optional<std::string> fg_color;
  std::optional<std::string> bg_color;
  bool underline = false;
  bool operator==(const LineDecorationRange&) const = default;
};

struct LineWithMeta {
  std::uint64_t line_number = 0;
  std::string text;
  std::vector<LineDecorationRange> decorations;
  bool operator==(const LineWithMeta&) const = default;
};

// The text to show and its styled spans. Replacements are applied from the
// highest start down; decorations are shifted by the length changes of the
// replacements before them. A bound shifted below 0 is taken as 0.
std::pair<std::string, std::vector<LineDecorationRange>> apply_meta_actions(
    std::string_view line, const std::vector<MetaAction>& actions);

// {"start", "end", "fgColor"?, "bgColor"?, "underline"}
nlohmann::ordered_json to_json(const LineDecorationRange& d);
// {"lineNumber", "text", "decorations"}
nlohmann::ordered_json to_json(const LineWithMeta& l);

// The number of UTF-16 code units of `text` before the byte offset: the
// offset is cut to the text's length and moved back to the first byte of
// the character it falls in.
std::uint64_t utf16_offset(std::string_view text, std::uint64_t byte_offset);

}  // namespace file_model::line_meta
