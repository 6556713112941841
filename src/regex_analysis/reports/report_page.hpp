// The report page around a report body (head, style sheet, font stack), its
// source hash, and the names of the output files, made from node ids that
// may hold any character.
#pragma once

#include <string>
#include <string_view>

#include "regex_analysis/model/node_types.hpp"

namespace regex_analysis::reports {

inline constexpr std::string_view kMonoFontStack = "ui-monospace, Menlo, Consolas, monospace";
inline constexpr std::string_view kSansFontStack = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";

enum class PageKind {
  Generated,    // written by the report worker
  Interactive,  // finished by the interface, with chart pictures
};

// The style sheet of report pages; the interactive page adds the rules of
// its chart blocks after the rule for ".report-marker code".
std::string report_style_sheet(std::string_view font_stack, PageKind kind);

// `<html><head><meta charset="utf-8"/><style>`, the style sheet,
// `</style></head><body>`, the body, `</body></html>`.
std::string report_page(std::string_view font_stack, std::string_view body, PageKind kind);

// The 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
std::string md5_hex(std::string_view bytes);

// An id as one plain file name: characters other than ASCII letters,
// digits, "-", "_" and "." become "_", and a name of dots only (or an
// empty one) gets a "_" in front, so it never names a folder or a parent.
std::string safe_file_component(std::string_view id);

// "{id}_generated.txt", ".html" or ".pdf" (also for an unset format), with
// the id made a safe file name.
std::string report_file_name(std::string_view report_id, std::optional<model::ReportOutputFormat> format);

// "text/plain", "text/html" or "application/pdf".
std::string_view report_mime(model::ReportOutputFormat format);

}  // namespace regex_analysis::reports
