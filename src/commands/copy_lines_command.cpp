// `copy_lines_to_clipboard`: a selection of lines (the last one included)
// cut at UTF-16 character offsets of its first and last line, put on the
// system clipboard as plain text; answers the bytes copied.
#include <fmt/format.h>

#include "command_layer/clipboard.hpp"
#include "commands/copy_lines.hpp"
#include "commands/log_file_commands.hpp"
#include "file_model/session.hpp"

namespace commands::file_commands {

using file_model::session::SessionRegistry;

std::size_t utf16_to_byte_position(std::string_view line, std::uint64_t offset) {
  if (offset == 0) return 0;
  std::uint64_t units = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    units += n == 4 ? 2 : 1;
    i = std::min(line.size(), i + n);
    if (units >= offset) return i;
  }
  return line.size();
}

std::string selection_text(const file_model::buffer_trait::Lines& lines, std::uint64_t end_line,
                           std::uint32_t start_char, std::uint32_t end_char) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = lines[i].text;
    const bool last = lines[i].line_number == end_line;
    std::string_view piece = t;
    if (i == 0) {
      std::size_t s = utf16_to_byte_position(t, start_char);
      if (last) {
        std::size_t e = end_char == 0 ? s : std::max(s, utf16_to_byte_position(t, end_char));
        piece = t.substr(s, e - s);
      } else {
        piece = t.substr(s);
      }
    } else if (last) {
      piece = end_char == 0 ? std::string_view() : t.substr(0, utf16_to_byte_position(t, end_char));
    }
    if (i) out += '\n';
    out.append(piece);
  }
  return out;
}

std::expected<std::uint64_t, std::string> copy_lines_to_clipboard(SessionRegistry& registry,
                                                                  command_layer::Clipboard* clipboard,
                                                                  const std::string& file_id,
                                                                  std::uint64_t start_line, std::uint64_t end_line,
                                                                  std::uint32_t start_char, std::uint32_t end_char) {
  std::uint64_t stop = end_line == UINT64_MAX ? end_line : end_line + 1;
  auto lines = file_model::session::read_source_lines(registry, file_id, "File not found in session: {}", start_line,
                                                     stop);
  if (!lines) return std::unexpected(lines.error());
  std::string text = selection_text(*lines, end_line, start_char, end_char);
  if (text.size() > kClipboardCap)
    return std::unexpected(fmt::format(
        "Selection too large for the clipboard ({} bytes; cap {} bytes / 100 MiB). Use Export to write the "
        "selection to a file instead.",
        text.size(), kClipboardCap));
  if (!clipboard) return std::unexpected(fmt::format("Failed to write to clipboard: {}", command_layer::kNoClipboard));
  if (auto w = clipboard->write_text(text); !w)
    return std::unexpected(fmt::format("Failed to write to clipboard: {}", w.error()));
  return text.size();
}

namespace {

command_layer::Reply copy_lines_command(const command_layer::Args& args, command_layer::CommandContext& ctx) {
  SABLEMOOR_TRY(std::string id, args.required<std::string>("fileId"));
  SABLEMOOR_TRY(std::uint64_t start_line, args.required<std::uint64_t>("startLine"));
  SABLEMOOR_TRY(std::uint64_t end_line, args.required<std::uint64_t>("endLine"));
  SABLEMOOR_TRY(std::uint32_t start_char, args.required<std::uint32_t>("startChar"));
  SABLEMOOR_TRY(std::uint32_t end_char, args.required<std::uint32_t>("endChar"));
  SABLEMOOR_TRY(std::uint64_t n, copy_lines_to_clipboard(ctx.state.get<SessionRegistry>(),
                                                         ctx.state.find<command_layer::Clipboard>(), id, start_line,
                                                         end_line, start_char, end_char));
  return command_layer::Json(n);
}

}  // namespace

void register_copy_lines_command(command_layer::CommandRegistry& registry) {
  registry.add("copy_lines_to_clipboard", command_layer::Mode::Sync, copy_lines_command);
}

}  // namespace commands::file_commands
