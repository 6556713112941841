#include "pdf/report_tokens_pdf.hpp"

#include <fmt/format.h>

#include "regex_analysis/tables/range_columns.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/table_view.hpp"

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
    namespace tables = regex_analysis::tables;
    ReportTableData out;
    if (!node.tableConfig) return out;
    const auto& rows = node.rows();
    auto columns = tables::expand_table_columns(node.tableConfig->columns, rows);
    for (const auto& c : columns) out.headers.push_back(c.header);
    for (auto pos : tables::compute_table_storage_indices(node)) {
      if (pos >= rows.size()) continue;
      std::vector<std::string> line;
      for (const auto& c : columns) line.push_back(tables::table_cell_display_value(rows[pos], c));
      out.rows.push_back(std::move(line));
    }
    out.widths = pdf_builder::text_column_weights(out.headers, out.rows);
    return out;
  };
}

std::string add_pdf_break_opportunities(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '_' || c == '.' || c == '=' || c == '/') out += ' ';
  }
  return out;
}

}  // namespace pdf
