/*
 * Builds small regex trees in memory and checks the plain-text report made from them: result rows,
 * tables, marker texts, chart boxes and log lines fetched for root markers. In the report tests
 * the tree is filled first, then indexed by marker id, and both are handed to the data object that
 * answers the lookups. The last test works on the marker index alone, with a fake log reader that
 * shows which lines were requested.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "regex_analysis/reports/markers.hpp"
#include "regex_analysis/reports/plain_report.hpp"
#include "regex_analysis/reports/tree_report_data.hpp"
#include "report_fixture.hpp"

namespace regex_analysis::reports {
namespace {

using namespace report_fixture;

// Lines of a log read by number; remembers every range asked for.
class FakeReader : public file_model::source_reader::SourceReader {
 public:
  explicit FakeReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::uint64_t line_count() const override { return lines_.size(); }
  std::expected<std::vector<file_model::line_descriptor::LineDescriptor>, std::string> read_lines(
      std::uint64_t start, std::uint64_t end) override {
    // Recorded before any clipping, so a request past the end of the log would show up too.
    asked.emplace_back(start, end);
    std::vector<file_model::line_descriptor::LineDescriptor> out;
    // The range is half-open and is cut at the last line; a start past the end gives an empty
    // list, not an error.
    for (std::uint64_t i = start; i < end && i < lines_.size(); ++i) out.push_back({lines_[i], i});
    return out;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;

 private:
  std::vector<std::string> lines_;
};

// Only the template's own tags are stripped. If values were inserted before stripping, "<me>" and
// "<b>" would vanish and the lone "<" could swallow the text after it.
TEST(TreePlainReport, RowsWithAngleBracketsKeepTheRestOfTheReport) {
  RegexTree tree;
  const std::string id = add_rows_node(tree, rows({"x <b> z", "a < b", "w"}));
  MarkersById markers = markers_by_id(tree);
  ReportTokenContext ctx;
  ctx.username = "<me>";
  // fmt turns each doubled brace into one, so four braces give the two that a token needs.
  const std::string tmpl =
      fmt::format("<p>{{{{report:username}}}}</p><p>{{{{report:searchResults nodeId=\"{}\" html_fontsize=\"9\"}}}}</p><p>end</p>", id);
  EXPECT_EQ(replace_report_tokens_plain(tmpl, ctx, TreeReportData(tree, markers)), "<me>\nx <b> z\na < b\nw\nend");
}

TEST(TreePlainReport, TablesMarkersAndCharts) {
  RegexTree tree;
  const std::string table = add_rows_node(tree, rows({"k=1", "k=22"}));
  // The reference is used only until the next node is added, so it does not rely on nodes staying
  // in place.
  RegexNode& t = *tree.node(table);
  t.resultView = NodeResultView::table;
  t.tableConfig = model::TableConfig{};
  // Column "0" shows the whole row. Nothing in these rows answers to "9", so its cells stay blank
  // and the row is kept.
  t.tableConfig->columns = {model::TableColumnSpec{"Key", "0", std::nullopt}, model::TableColumnSpec{"X", "9", std::nullopt}};
  const std::string bare = add_rows_node(tree, rows({"r"}));
  tree.node(bare)->resultView = NodeResultView::table;
  const std::string chart = add_rows_node(tree, {});
  // Only the first line of the summary is expected as the chart's title.
  tree.node(chart)->summary = "Latency\nsecond line";
  tree.node(chart)->graphConfig = model::GraphConfig{};
  tree.node(chart)->graphConfig->chartType = model::GraphChartType::boxPlot;
  tree.markers = {model::MarkerEntry{"mk_1", "one", table, 1, std::nullopt},
                  model::MarkerEntry{"mk_2", "two", table, 2, std::nullopt},
                  model::MarkerEntry{"mk_3", "three", "node_404", 0, std::nullopt},
                  model::MarkerEntry{"mk_4", "four", "root", 41, std::nullopt}};
  const MarkersById markers = markers_by_id(tree);
  const TreeReportData data(tree, markers);
  // Columns are as wide as their widest entry: "k=22" sets 4, so "Key" gets one blank of padding
  // and the rule has five dashes before the cross.
  EXPECT_EQ(*data.results_text(table), "Key  | X\n─────┼──\nk=1  |  \nk=22 |  ");
  EXPECT_EQ(*data.results_text(bare), "Missing table configuration.");
  EXPECT_EQ(data.results_text("node_404"), std::nullopt);
  EXPECT_EQ(marker_text_plain("mk_1", data.marker("mk_1")), "one\nk=22");
  EXPECT_EQ(marker_text_plain("mk_2", data.marker("mk_2")), "Marker mk_2 out of range.");
  EXPECT_EQ(marker_text_plain("mk_3", data.marker("mk_3")), "Missing marker node for mk_3");
  EXPECT_EQ(marker_text_plain("mk_4", data.marker("mk_4")), "four (Root line 42)");
  const auto c = data.chart_node(chart);
  // Has to stop the test when empty, because c is dereferenced next.
  ASSERT_TRUE(c);
  EXPECT_EQ(c->chart_type, std::optional<std::string>("BoxPlot"));
  EXPECT_NE(chart_box_plain(chart, c).find(" Graph: \"Latency\"\n Type: BoxPlot\n"), std::string::npos);
}

TEST(TreePlainReport, RootMarkerLinesAreReadByNumber) {
  RegexTree tree;
  tree.markers = {model::MarkerEntry{"mk_1", "a", "root", 41, std::nullopt},
                  model::MarkerEntry{"mk_2", "b", "root", 7, std::string("old")},
                  model::MarkerEntry{"mk_3", "c", "root", 500, std::nullopt},
                  model::MarkerEntry{"mk_1", "a again", "root", 3, std::nullopt}};
  std::vector<std::string> lines;
  // The text carries its own index, so a wrong offset is visible in the result.
  for (int i = 0; i < 100; ++i) lines.push_back(fmt::format("line {}", i));
  FakeReader reader(lines);
  MarkersById markers = markers_by_id(tree);
  // Checked before the lookups below, because operator[] would add an entry for a missing id.
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers["mk_1"].description, "a again");  // the later marker of an id wins
  enrich_root_marker_text(markers, &reader);
  EXPECT_EQ(markers["mk_1"].lineText, std::optional<std::string>("line 3"));
  EXPECT_EQ(markers["mk_2"].lineText, std::optional<std::string>("line 7"));
  EXPECT_EQ(markers["mk_3"].lineText, std::nullopt);
  // Only the marked lines were read, never the log from its start.
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(reader.asked, (std::vector<Range>{{3, 4}, {7, 8}}));
  enrich_root_marker_text(markers, nullptr);  // no source: nothing changes
  EXPECT_EQ(markers["mk_1"].lineText, std::optional<std::string>("line 3"));
}

}  // namespace
}  // namespace regex_analysis::reports
