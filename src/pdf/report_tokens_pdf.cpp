/*
 * Prepares report contents for the PDF: marker texts, table data with their colours, chart
 * placeholders and extra places to break long words. Errors from collecting a table are passed on
 * to the caller, while a marker whose node or row is gone still yields a text.
 */
#include "pdf/report_tokens_pdf.hpp"

#include <fmt/format.h>

#include "regex_analysis/tables/pdf_table_data.hpp"

namespace pdf {

std::string marker_text(const regex_analysis::model::MarkerEntry& m, const regex_analysis::model::RegexTree& tree) {
  if (m.nodeId == "root") {
    if (m.lineText) return fmt::format("{}: {}", m.description, *m.lineText);
    return fmt::format("{} (Root line {})", m.description, m.lineIndex + 1);
  }
  const auto* node = tree.node(m.nodeId);
  if (!node) return m.description;
  const auto& rows = node->rows();
  if (m.lineIndex < rows.size()) return fmt::format("{}: {}", m.description, rows[m.lineIndex].displayText);
  return fmt::format("{} (out of range)", m.description);
}

TableSource default_table_source() {
  return [](const regex_analysis::model::RegexNode& node) -> std::expected<ReportTableData, std::string> {
    auto data = regex_analysis::tables::collect_table_data_for_pdf(node);
    if (!data) return std::unexpected(data.error());
    auto colour = [](const std::optional<util::Rgb8>& c) -> std::optional<pdf_builder::CellColor> {
      if (!c) return std::nullopt;
      return pdf_builder::CellColor{c->r, c->g, c->b};
    };
    // Only headers, lines and widths are moved out; the colours are still read below to be
    // converted.
    ReportTableData out{std::move(data->headers), std::move(data->lines), std::move(data->widths), {}};
    out.colours.reserve(data->colours.size());
    for (const auto& line : data->colours) {
      std::vector<pdf_builder::CellColorEntry> entries;
      entries.reserve(line.size());
      for (const auto& cell : line) {
        // An uncoloured cell stays absent as a whole; a coloured one may still lack its text
        // colour or its background.
        if (cell) entries.emplace_back(std::make_pair(colour(cell->text), colour(cell->background)));
        else entries.emplace_back(std::nullopt);
      }
      out.colours.push_back(std::move(entries));
    }
    return out;
  };
}

std::string charts_as_placeholders(std::string_view page) {
  static constexpr std::string_view kOpen = "<div class=\"report-graph\">";
  static constexpr std::string_view kClose = "</div>";
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = page.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    std::size_t body = open + kOpen.size();
    std::size_t close = page.find(kClose, body);
    // Without a closing tag the loop ends and the rest of the page is copied unchanged.
    if (close == std::string_view::npos) break;
    out.append(page.substr(pos, body - pos));
    std::string_view inner = page.substr(body, close - body);
    // A chart that could not be drawn carries its own text; keep it.
    if (inner.find("<img") != std::string_view::npos) out.append(fmt::format("<em>{}</em>", kChartPlaceholder));
    else out.append(inner);
    // Continues at the closing tag, not after it, so the tag is copied with the next stretch; the
    // opening tag was copied above.
    pos = close;
  }
  out.append(page.substr(pos));
  return out;
}

std::string add_pdf_break_opportunities(std::string_view text) {
  // U+200B ZERO WIDTH SPACE: a break opportunity that prints nothing.
  static constexpr std::string_view kZeroWidthSpace = "\u200B";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // Going byte by byte is fine for UTF-8, as these four ASCII characters never occur inside a
  // longer sequence. "a_b" gets its break after the underscore.
  for (char c : text) {
    out += c;
    if (c == '_' || c == '.' || c == '=' || c == '/') out += kZeroWidthSpace;
  }
  return out;
}

}  // namespace pdf
