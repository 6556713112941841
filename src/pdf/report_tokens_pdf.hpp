// What the PDF roads of reports share about result, marker and chart
// tokens: the table of a search node as the PDF table takes it, the text of
// a marker, the chart placeholder, and the invisible breaks that let long
// identifiers and paths wrap.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/report_pdf_builder.hpp"
#include "regex_analysis/model/marker_entry.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/reports/markers.hpp"

namespace pdf {

// A node's table view for the coloured PDF table: one width and one colour
// list entry per header, rows in view order.
struct ReportTableData {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint32_t> widths;
  pdf_builder::CellColors colours;
};

using TableSource = std::function<std::expected<ReportTableData, std::string>(const regex_analysis::model::RegexNode&)>;

// The table data of the tables area, mapped to the builder's shape.
TableSource default_table_source();

using MarkerMap = regex_analysis::reports::MarkersById;

// What a PDF report shows in place of a chart, on every road: the PDF of a
// generated report draws none.
inline constexpr std::string_view kChartPlaceholder = "[Chart — see HTML view for visualization]";

// The page with each chart picture that the interface drew into it (an
// image in a "report-graph" block) replaced by the chart placeholder, for
// the PDF roads that cannot draw pictures.
std::string charts_as_placeholders(std::string_view page);

// "{description}: {line}" for a root marker with its line text, else
// "{description} (Root line {n})"; for a marker on a node: the description
// with the marked row's text, alone when the node is gone, or
// "{description} (out of range)".
std::string marker_text(const regex_analysis::model::MarkerEntry& marker,
                        const regex_analysis::model::RegexTree& tree);

// A zero-width break opportunity after every "_", ".", "=" and "/": the
// text prints unchanged and a long path can still wrap in a narrow column.
std::string add_pdf_break_opportunities(std::string_view text);

}  // namespace pdf
