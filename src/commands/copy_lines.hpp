// The body of `copy_lines_to_clipboard`: cutting a line selection at UTF-16
// character offsets and writing it to the clipboard.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "command_layer/clipboard.hpp"
#include "file_model/buffer_trait.hpp"
#include "file_model/session.hpp"

namespace commands::file_commands {

inline constexpr std::uint64_t kClipboardCap = 104'857'600;

// The byte position of a UTF-16 offset: the first character boundary at
// which the units counted reach it, else the line's end.
std::size_t utf16_to_byte_position(std::string_view line, std::uint64_t offset);

// The pieces of the lines read (first line from `start_char`, line
// `end_line` up to `end_char`) joined with "\n".
std::string selection_text(const file_model::buffer_trait::Lines& lines, std::uint64_t end_line,
                           std::uint32_t start_char, std::uint32_t end_char);

// Answers the bytes copied; `clipboard` null means no clipboard is available.
std::expected<std::uint64_t, std::string> copy_lines_to_clipboard(file_model::session::SessionRegistry& registry,
                                                                  command_layer::Clipboard* clipboard,
                                                                  const std::string& file_id,
                                                                  std::uint64_t start_line, std::uint64_t end_line,
                                                                  std::uint32_t start_char, std::uint32_t end_char);

}  // namespace commands::file_commands
