// The PDF commands of reports: a report's stored page settings, importing
// and checking report fonts, and the PDF built from the template editor's
// document with the interface's chart pictures.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "command_layer/command_registry.hpp"

namespace regex_analysis::commands {

// The name an imported font is copied under: the file name's stem with every
// character but ASCII letters, digits and "-" replaced by "_", then ".ttf";
// "report-font.ttf" when nothing usable is left.
std::string report_font_copy_name(const std::filesystem::path& source);

// Writes the validated TrueType font `bytes`, read from `source`, into
// "report-fonts" of `prefs_dir` and answers the copy's path.
std::expected<std::string, std::string> import_report_font(const std::filesystem::path& source,
                                                           std::string_view bytes,
                                                           const std::filesystem::path& prefs_dir);

void register_report_pdf_commands(command_layer::CommandRegistry& registry);

}  // namespace regex_analysis::commands
