// Writes the help chapters, which the interface renders into static HTML
// pages with their style sheet and images, into a folder the user picked:
// only web page, style sheet and image files, only below that folder.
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

std::expected<void, std::string> write_help_html_export(std::string_view output_path,
                                                        const std::vector<HelpHtmlExportFile>& files);

void register_help_export_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::help_export

template <>
struct util::json::Decode<commands::help_export::HelpHtmlExportFile> {
  static std::expected<commands::help_export::HelpHtmlExportFile, std::string> from(const Json& v);
};
