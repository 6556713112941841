// The report template editor's document (editor-state JSON) rendered
// straight into a PDF builder: paragraphs, headings, quotes, lists, tables
// and layout columns with their text formats and inline styles, and the
// report tokens (result rows as tables or styled lines, markers, chart
// pictures the interface drew).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/report_pdf_builder.hpp"
#include "pdf/report_tokens_pdf.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/token_context.hpp"
#include "util/json_reader.hpp"

namespace pdf::lexical {

using Json = util::json::Json;

struct RenderContext {
  const regex_analysis::model::RegexTree& tree;
  const pdf::MarkerMap& markers_by_id;
  const regex_analysis::reports::ReportTokenContext& tokens;
  // Chart node id to the picture's data URL.
  const std::map<std::string, std::string, std::less<>>& chart_images;
  pdf::TableSource tables = pdf::default_table_source();
};

using Result = std::expected<void, std::string>;

Result render_top_level_node(pdf_builder::ReportPdfBuilder& b, const Json& node, const RenderContext& ctx);
Result render_list(pdf_builder::ReportPdfBuilder& b, const Json& node, const RenderContext& ctx);
void collect_list_item_runs(const Json& children, const regex_analysis::reports::ReportTokenContext& tokens,
                            std::vector<pdf_builder::TextRun>& runs);
std::string collect_plain_text(const Json& children);
std::string softbreak_cell(std::string_view text);
std::optional<pdf_builder::CellColor> parse_lexical_color(std::string_view style);
std::optional<pdf_builder::CellColor> parse_lexical_bg_color(std::string_view style);
std::optional<std::uint8_t> parse_lexical_font_size(std::string_view style);

// One report token's elements; missing pieces become text, never errors.
Result render_pragma(pdf_builder::ReportPdfBuilder& b, std::string_view text, const RenderContext& ctx);
std::vector<pdf_builder::TextRun> result_line_to_runs(const regex_analysis::model::ResultLine& row,
                                                      std::uint8_t size);

}  // namespace pdf::lexical
