// Writes the help chapters, which the interface renders into static HTML
// pages with their style sheet and images, into a folder the user picked:
// only web page, style sheet and image files, only below that folder, and
// no file that is there already unless the user agreed to replace it. The
// command answers null when written, or {"existing": [...]} when it wrote
// nothing because those files would be replaced.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "command_layer/command_registry.hpp"
#include "util/base64.hpp"
#include "util/json_reader.hpp"

namespace commands::help_export {

struct HelpHtmlExportFile {
  std::string relativePath;  // "/" or "\" separated, plain names only
  std::string content;       // the text, or the bytes in standard Base64
  bool base64 = false;
};

using util::decode_base64;

// What an export did: nothing but name the files that are already there
// (`existing`, relative paths, when `replace` was not given), or wrote them
// all (`existing` empty). Each file is written whole through the one door.
struct ExportOutcome {
  std::vector<std::string> existing;
};
std::expected<ExportOutcome, std::string> write_help_html_export(std::string_view output_path,
                                                                const std::vector<HelpHtmlExportFile>& files,
                                                                bool replace = false);

void register_help_export_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::help_export

template <>
struct util::json::Decode<commands::help_export::HelpHtmlExportFile> {
  static std::expected<commands::help_export::HelpHtmlExportFile, std::string> from(const Json& v);
};
