// The PDF of a generated report: its template HTML (tokens still in it)
// turned into Markdown and split at the result, marker and chart tokens;
// the text between them goes to the builder as Markdown, result rows as
// tables or lines, markers as text and charts as a placeholder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/font_sets.hpp"
#include "pdf/report_tokens_pdf.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/pdf_output.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace pdf {

struct ReportPdfInputs {
  std::string_view template_html;
  const regex_analysis::model::RegexTree& tree;
  const MarkerMap& markers_by_id;
  const regex_analysis::reports::ReportTokenContext& context;
  pdf_builder::FontSets& fonts;  // the faces the document borrows
  TableSource tables = default_table_source();
  std::optional<std::filesystem::path> resource_dir;  // the bundled fonts' folder, when known
};

// The PDF bytes, or the error of the builder (no font, layout, writing).
std::expected<regex_analysis::reports::PdfBytes, std::string> generate_pdf_split(const ReportPdfInputs& in);

}  // namespace pdf
