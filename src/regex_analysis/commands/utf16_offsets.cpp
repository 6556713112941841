/*
 * Counts UTF-16 units by walking the text from its start and adding at each lead byte. A row's
 * decorations are overwritten with the result, so convert a row once: a second pass would read
 * UTF-16 units as bytes.
 */
#include "regex_analysis/commands/utf16_offsets.hpp"

namespace regex_analysis::commands {

namespace {
bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }
}  // namespace

std::uint64_t utf8_to_utf16_offset(std::string_view text, std::uint64_t byteOffset) {
  std::size_t end = byteOffset > text.size() ? text.size() : static_cast<std::size_t>(byteOffset);
  while (end != 0 && end < text.size() && continuation(static_cast<unsigned char>(text[end]))) --end;
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (continuation(c)) continue;
    // Lead bytes from 0xF0 open four-byte characters: two-byte "é" plus one such character gives 1
    // + 2 = 3.
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

void decorations_to_utf16(model::ResultLine& row) {
  if (row.decorations.empty()) return;
  for (auto& d : row.decorations) {
    d.start = utf8_to_utf16_offset(row.displayText, d.start);
    d.end = utf8_to_utf16_offset(row.displayText, d.end);
  }
}

}  // namespace regex_analysis::commands
