/*
 * Registers two synchronous commands that put text or HTML on the system clipboard. Each one
 * measures its main text against kMemoryCap before it looks for the Clipboard in the shared state,
 * so an oversized request gets the same error with or without a window. On success the reply is
 * the size of that text in bytes, not characters.
 */
#include "commands/clipboard_commands.hpp"

#include <fmt/format.h>

#include "command_layer/clipboard.hpp"
#include "commands/guarded_file_commands.hpp"

namespace commands::file_commands {

std::expected<void, std::string> clipboard_set_text(command_layer::SharedState& state, std::string_view text) {
  // Uses find, not get: get would throw when no clipboard is installed, where this answers an
  // error.
  auto* clipboard = state.find<command_layer::Clipboard>();
  if (!clipboard) return std::unexpected(fmt::format("Failed to write to clipboard: {}", command_layer::kNoClipboard));
  if (auto r = clipboard->write_text(text); !r)
    return std::unexpected(fmt::format("Failed to write to clipboard: {}", r.error()));
  return {};
}

std::string html_alt_text(std::string_view html) {
  std::string out(html);
  // Changing single bytes keeps UTF-8 intact, since no byte of a multi-byte character equals "<"
  // or ">". Tag names stay: "<b>Hi</b>" becomes " b Hi /b ".
  for (auto& c : out)
    if (c == '<' || c == '>') c = ' ';
  return out;
}

void register_clipboard_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("write_clipboard_text", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto text, args.required<std::string>("text"));
    if (text.size() > kMemoryCap)
      return std::unexpected(fmt::format(
          "Text too large for the clipboard ({} bytes; cap {} bytes / 100 MiB).", text.size(), kMemoryCap));
    if (auto r = clipboard_set_text(ctx.state, text); !r) return std::unexpected(r.error());
    return text.size();
  });

  registry.add("write_clipboard_html", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto html, args.required<std::string>("html"));
    SABLEMOOR_TRY(auto plain, args.optional<std::string>("plainText"));
    if (html.size() > kMemoryCap)
      return std::unexpected(fmt::format(
          "HTML too large for the clipboard ({} bytes; cap {} bytes / 100 MiB).", html.size(), kMemoryCap));
    // A plain text that was given is used even when empty; only a missing one is derived from the
    // HTML.
    std::string alt = plain ? *plain : html_alt_text(html);
    auto* clipboard = ctx.state.find<command_layer::Clipboard>();
    if (!clipboard)
      return std::unexpected(fmt::format("Failed to write HTML to clipboard: {}", command_layer::kNoClipboard));
    if (auto r = clipboard->write_html(html, alt); !r)
      return std::unexpected(fmt::format("Failed to write HTML to clipboard: {}", r.error()));
    return html.size();
  });
}

}  // namespace commands::file_commands
