// Decoration offsets for the interface: stored rows count bytes of the UTF-8
// display text, the interface's strings count UTF-16 code units.
#pragma once

#include <cstdint>
#include <string_view>

#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::commands {

// The UTF-16 position of a byte offset into `text`: clamped to the text,
// moved back to the first byte of the character it falls in, then counted
// in UTF-16 code units (two for a character from U+10000 on).
std::uint64_t utf8_to_utf16_offset(std::string_view text, std::uint64_t byteOffset);

// Converts every decoration of the row.
void decorations_to_utf16(model::ResultLine& row);

}  // namespace regex_analysis::commands
