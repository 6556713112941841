// The Markdown road to PDF: Markdown (GitHub dialect, tables included) read
// by md4c and laid out with the report page's fonts and geometry.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/font_sets.hpp"
#include "regex_analysis/reports/pdf_output.hpp"

namespace pdf {

// The PDF bytes (with the warning of characters no face has), or
// "markdown-pdf: " and the converter's message; `bundle`
// is the resource folder with the bundled fonts, when known, and `fonts`
// the font sets the document borrows its faces from.
std::expected<regex_analysis::reports::PdfBytes, std::string> render_markdown_to_pdf_bytes(
    std::string_view markdown, const std::optional<std::filesystem::path>& bundle, pdf_builder::FontSets& fonts);

}  // namespace pdf
