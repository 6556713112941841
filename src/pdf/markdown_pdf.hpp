// The Markdown road to PDF: Markdown (GitHub dialect, tables included) read
// by md4c and laid out with the report page's fonts and geometry.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pdf {

// The PDF bytes, or "markdown-pdf: " and the converter's message.
std::expected<std::string, std::string> render_markdown_to_pdf_bytes(std::string_view markdown);

}  // namespace pdf
