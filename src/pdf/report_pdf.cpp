#include "pdf/report_pdf.hpp"

#include <fmt/format.h>

#include "pdf/html_to_markdown.hpp"
#include "pdf/paragraph.hpp"
#include "regex_analysis/reports/common_tokens.hpp"
#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/pragma_tokens.hpp"
#include "regex_analysis/reports/report_stop.hpp"
#include "util/unicode_space.hpp"

namespace pdf {

namespace {

namespace reports = regex_analysis::reports;
using pdf_builder::ReportPdfBuilder;

// A node that is not in the tree prints a note and the report goes on; a failed table or a set
// stop flag ends it with an error.
std::expected<void, std::string> add_results(ReportPdfBuilder& b, const ReportPdfInputs& in,
                                             const std::string& node_id) {
  const auto* node = in.tree.node(node_id);
  if (!node) {
    b.add_text_formatted(fmt::format("[Missing search node: {}]", node_id));
    return {};
  }
  if (node->resultView == regex_analysis::model::NodeResultView::table) {
    auto table = in.tables(*node);
    if (!table) return std::unexpected(table.error());
    if (reports::report_stopped(in.context.stop)) return std::unexpected(std::string(reports::kReportStopped));
    // The size is counted in bytes, before the texts are moved into the builder.
    for (const auto& row : table->rows)
      for (const auto& cell : row) reports::check_report_size(in.context.expanded += cell.size());
    if (!table->headers.empty())
      b.add_table_colored(std::move(table->headers), std::move(table->rows), table->widths, {}, std::nullopt);
    return {};
  }
  const double size = b.config().logFontSize;
  for (const auto& row : node->rows()) {
    if (reports::report_stopped(in.context.stop)) return std::unexpected(std::string(reports::kReportStopped));
    reports::check_report_size(in.context.expanded += row.displayText.size());
    pdf_builder::TextStyle style;
    style.size_pt = size;
    // The row goes straight into the element list because add_text_formatted drops blank texts;
    // this way a blank row keeps its line.
    b.elements().push_back(std::make_unique<pdf_builder::Paragraph>(
        std::vector<pdf_builder::StyledText>{{row.displayText, style}}, pdf_builder::Align::Left,
        pdf_builder::Padding{}, size));
  }
  b.elements().push_back(std::make_unique<pdf_builder::Paragraph>(
      std::vector<pdf_builder::StyledText>{{"", {}}}, pdf_builder::Align::Left, pdf_builder::Padding{2, 0, 0, 0}));
  // Appending to elements() does not mark content, so it is done here, also for a node without
  // rows.
  b.mark_content();
  return {};
}

// Trimming matters because add_markdown makes a paragraph of a blank line, which would add gaps
// around the tokens.
void add_piece(ReportPdfBuilder& b, std::string_view markdown) {
  std::string_view piece = util::trim_unicode(markdown);
  if (!piece.empty()) b.add_markdown(piece);
}

}  // namespace

std::expected<regex_analysis::reports::PdfBytes, std::string> generate_pdf_split(const ReportPdfInputs& in) {
  std::string expanded = reports::replace_common_tokens(in.template_html, in.context, false);
  std::string markdown = html_to_markdown(expanded);
  auto builder = ReportPdfBuilder::try_new_with_config(pdf_builder::PdfConfig{}, in.resource_dir, in.fonts);
  if (!builder) return std::unexpected(builder.error());
  ReportPdfBuilder& b = *builder;
  b.stop_when(in.context.stop);
  std::size_t pos = 0;
  for (const auto& token : reports::find_pragma_tokens(markdown)) {
    // With a token at bytes 10 to 30, bytes 0 to 9 are added and pos becomes 30. The subtraction
    // needs tokens in ascending order that do not overlap.
    add_piece(b, std::string_view(markdown).substr(pos, token.begin - pos));
    pos = token.end;
    const std::string* target = token.target();
    if (token.kind == reports::PragmaKind::SearchResults && target) {
      auto added = add_results(b, in, *target);
      if (!added) return std::unexpected(added.error());
    } else if (token.kind == reports::PragmaKind::Marker && target) {
      auto it = in.markers_by_id.find(*target);
      // A marker id that is not in the map prints nothing.
      if (it != in.markers_by_id.end()) b.add_text_formatted(marker_text(it->second, in.tree));
    } else {
      b.add_text_formatted(kChartPlaceholder);
    }
  }
  add_piece(b, std::string_view(markdown).substr(pos));
  return std::move(b).finish_noting();
}

}  // namespace pdf
