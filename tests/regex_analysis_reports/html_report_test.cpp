/*
 * Checks how tokens in a report's HTML are replaced by text, table and marker blocks built from
 * the nodes of a RegexTree. The tests put rows into a tree, change the node's view or table
 * settings in place, and compare the rendered text. Text taken from rows, markers and names must
 * come out escaped, and colours or fonts that are not plain values must be dropped. Row caps,
 * spilled rows, column widths and the search for graph tokens are covered as well.
 */
#include "regex_analysis/reports/html_report.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "regex_analysis/reports/report_rows.hpp"
#include "regex_analysis/reports/table_blocks.hpp"
#include "regex_analysis/tables/table_layout.hpp"
#include "report_fixture.hpp"

namespace regex_analysis::reports {
namespace {

using model::DecorationRange;
using model::TableColumnSpec;
using model::TableConfig;
using namespace report_fixture;

// The name holds markup characters, so the log filename case also shows that context values are
// escaped.
ReportTokenContext context() {
  ReportTokenContext ctx;
  ctx.log_filename = "a&b<c>.log";
  return ctx;
}

// The range is half open and counts bytes: in "aéb" the é takes bytes 1 and 2, so `deco(1, 3)`
// covers exactly that letter.
DecorationRange deco(std::uint64_t s, std::uint64_t e) {
  DecorationRange d;
  d.start = s;
  d.end = e;
  return d;
}

TEST(HtmlReport, DecoratedLines) {
  DecorationRange red = deco(0, 5);
  red.fgColor = "red";
  DecorationRange bold = deco(3, 8);
  bold.bold = true;
  DecorationRange past = deco(6, 99);
  past.italic = true;
  DecorationRange beyond = deco(20, 30);
  beyond.underline = true;
  DecorationRange hostile = deco(0, 2);
  hostile.fgColor = "red;background:url(x)";
  hostile.bgColor = "\"><script>";
  DecorationRange in_char = deco(1, 3);  // inside the two bytes of "é"
  in_char.bold = true;
  DecorationRange inverted = deco(4, 2);
  inverted.bold = true;
  struct Case {
    std::string text;
    std::vector<DecorationRange> decorations;
    std::string html;
  };
  // The overlapping ranges 0 to 5 and 3 to 8 come out as one span over bytes 0 to 8 that carries
  // both styles. A range running past the end is clipped to the text, one that starts beyond it or
  // is inverted gives no span, and a range whose colours are all rejected leaves just the escaped
  // text.
  const std::vector<Case> cases = {
      {"a<b>&c", {}, "a&lt;b&gt;&amp;c"},
      {"abcdefghij", {red, bold}, "<span style=\"color:red;font-weight:bold\">abcdefgh</span>ij"},
      {"abcdefgh", {past}, "abcdef<span style=\"font-style:italic\">gh</span>"},
      {"short", {beyond}, "short"},
      {"<x>yz", {hostile}, "&lt;x&gt;yz"},
      {"aéb", {in_char}, "a<span style=\"font-weight:bold\">é</span>b"},
      {"abcdef", {inverted}, "abcdef"},
  };
  for (const auto& c : cases) {
    model::ResultLine r = row(c.text);
    r.decorations = c.decorations;
    EXPECT_EQ(render_decorated_line_html(r), c.html) << c.text;
  }
}

TEST(HtmlReport, ResultTokens) {
  RegexTree tree;
  // Four nodes cover the block kinds: plain text, a table with one column, a table view without
  // any configuration, and a configuration without columns. The last two differ in outcome: the
  // first of them gives a message, the other a table with empty rows.
  const std::string text = add_rows_node(tree, rows({"x <b> y", "second"}));
  const std::string table = add_rows_node(tree, rows({"k=1", "k=<2>"}));
  RegexNode& t = *tree.node(table);
  t.resultView = NodeResultView::table;
  t.tableConfig = TableConfig{};
  // The column source "0" shows the full text of the row, so the cells read "k=1" and "k=<2>"
  // before escaping.
  t.tableConfig->columns = {TableColumnSpec{"Line", "0", std::nullopt}};
  const std::string bare = add_rows_node(tree, rows({"r"}));
  tree.node(bare)->resultView = NodeResultView::table;
  const std::string empty_cols = add_rows_node(tree, rows({"a", "b"}));
  tree.node(empty_cols)->resultView = NodeResultView::table;
  tree.node(empty_cols)->tableConfig = TableConfig{};

  // These pieces stop inside a tag on purpose. `pre` has no closing bracket because a style
  // attribute may follow, and `open` ends within the style value so that each case can add its
  // font size before the closing quote.
  const std::string pre = "<div class=\"report-block report-text\"><pre";
  const std::string th = "<th style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid #999;background:#f5f5f5;\">";
  const std::string td = "<td style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid #999;vertical-align:top;\">";
  const std::string open = "<div class=\"report-block report-table\"><table style=\"table-layout:fixed;width:100%;border-collapse:collapse;";
  const std::string attrs = " border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
  struct Case {
    std::string token;
    std::string html;
  };
  // fmt turns each doubled brace into one, so four braces in a format string give the two of a
  // token. A font size must be a bare number: "10" becomes 10pt, while "9pt" is ignored and the
  // table keeps its 11px. An unacceptable font drops the whole style attribute. Graph tokens pass
  // through unchanged.
  const std::vector<Case> cases = {
      {"{{report:searchResults}}", "<p><em>Missing search node: </em></p>"},
      {"{{report:searchResults nodeId=\"<n>\"}}", "<p><em>Missing search node: &lt;n&gt;</em></p>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", text),
       pre + ">x &lt;b&gt; y\nsecond\n</pre></div>"},
      {fmt::format("{{{{report:searchResults  nodeId=\"{}\" html_fontsize=\"10\" html_font=\"Courier New\"}}}}", text),
       pre + " style=\"font-size:10pt;font-family:Courier New\">x &lt;b&gt; y\nsecond\n</pre></div>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\" html_font=\"x;background:url(evil)\"}}}}", text),
       pre + ">x &lt;b&gt; y\nsecond\n</pre></div>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\" html_fontsize=\"9\"}}}}", table),
       open + "font-size:9pt\"" + attrs + "<colgroup><col style=\"width:100%\"></colgroup><thead><tr>" + th +
           "Line</th></tr></thead><tbody><tr>" + td + "k=1</td></tr><tr>" + td + "k=&lt;2&gt;</td></tr></tbody></table></div>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\" html_fontsize=\"9pt\" mode=\"table\"}}}}", table),
       open + "font-size:11px;\"" + attrs + "<colgroup><col style=\"width:100%\"></colgroup><thead><tr>" + th +
           "Line</th></tr></thead><tbody><tr>" + td + "k=1</td></tr><tr>" + td + "k=&lt;2&gt;</td></tr></tbody></table></div>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", bare), "<p><em>Missing table configuration.</em></p>"},
      {fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", empty_cols),
       open + "font-size:11px;\"" + attrs + "<colgroup></colgroup><thead><tr></tr></thead><tbody><tr></tr><tr></tr></tbody></table></div>"},
      {"<p>{{report:logFilename}}</p>", "<p>a&amp;b&lt;c&gt;.log</p>"},
      {"{{report:graph nodeId=\"g1\"}}", "{{report:graph nodeId=\"g1\"}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_report_tokens(c.token, tree, {}, context()), c.html) << c.token;
  }
}

TEST(HtmlReport, TablesFollowTheTableViewWhileTextBlocksShowEveryRow) {
  RegexTree tree;
  const std::string id = add_rows_node(tree, rows({"b", "c", "a"}));
  // `n` refers to the node inside the tree, so each later change to its view or filter is seen by
  // the next render without storing the node again.
  RegexNode& n = *tree.node(id);
  n.resultView = NodeResultView::table;
  n.tableConfig = TableConfig{};
  n.tableConfig->columns = {TableColumnSpec{"L", "0", std::nullopt}};
  n.tableConfig->viewState = model::TableViewState{};
  n.tableConfig->viewState->sortColumn = "L";
  n.tableConfig->viewState->sortDescending = true;
  const std::string token = fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", id);
  const std::string sorted = replace_report_tokens(token, tree, {}, {});
  // Descending order on column L must give c, b, a. The HTML is checked by position, the plain
  // rendering below by its exact text.
  EXPECT_LT(sorted.find(">c</td>"), sorted.find(">b</td>"));
  EXPECT_LT(sorted.find(">b</td>"), sorted.find(">a</td>"));
  EXPECT_EQ(render_table_results_plain(n), "L\n─\nc\nb\na");

  // A filter that keeps no row: the header and an empty body.
  n.tableConfig->viewState->columnFilters["L"] = {};
  const std::string none = replace_report_tokens(token, tree, {}, {});
  EXPECT_NE(none.find("L</th></tr></thead><tbody></tbody></table></div>"), std::string::npos) << none;
  EXPECT_EQ(render_table_results_plain(n), "L\n─");

  // The same rows as a text block: all of them, in storage order.
  n.resultView = NodeResultView::text;
  EXPECT_EQ(replace_report_tokens(token, tree, {}, {}), "<div class=\"report-block report-text\"><pre>b\nc\na\n</pre></div>");
}

TEST(HtmlReport, CellColoursOnlyWhenTheyAreColours) {
  RegexTree tree;
  std::vector<model::ResultLine> rs = rows({"a", "b"});
  // `captures[0]` stands for the whole match, so "$1" reads `captures[1]`, and the style key "1"
  // names the same group.
  rs[0].captures = {"", "a"};
  rs[0].captureStyles["1"] = model::CaptureCellStyle{"#f00", "blue"};
  rs[1].captures = {"", "b"};
  // The quote in this value would close the style attribute and start a new one if it were written
  // out. The cell must still appear, with only its base style.
  rs[1].captureStyles["1"] = model::CaptureCellStyle{"red\" onmouseover=\"x", std::nullopt};
  const std::string id = add_rows_node(tree, std::move(rs));
  RegexNode& n = *tree.node(id);
  n.resultView = NodeResultView::table;
  n.tableConfig = TableConfig{};
  n.tableConfig->columns = {TableColumnSpec{"C", "$1", std::nullopt}};
  const std::string html = table_block_html(n, "");
  EXPECT_NE(html.find("vertical-align:top;color:#f00;background-color:blue\">a</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("vertical-align:top;\">b</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("onmouseover"), std::string::npos) << html;
}

TEST(HtmlReport, MarkerTokens) {
  RegexTree tree;
  const std::string node = add_rows_node(tree, rows({"first <row>", "second"}));
  MarkersById markers;
  markers["mk_1"] = model::MarkerEntry{"mk_1", "on <row>", node, 0, std::nullopt};
  markers["mk_2"] = model::MarkerEntry{"mk_2", "past", node, 2, std::nullopt};
  markers["mk_3"] = model::MarkerEntry{"mk_3", "gone", "node_404", 0, std::nullopt};
  markers["mk_4"] = model::MarkerEntry{"mk_4", "root", "root", 41, std::nullopt};
  markers["mk_5"] = model::MarkerEntry{"mk_5", "root line", "root", 41, std::string("the \"42nd\" line")};
  const std::string m = "<div class=\"report-block report-marker\"><p>";
  struct Case {
    std::string token;
    std::string html;
  };
  // A marker that cannot be resolved still gives a complete block with a message in it, and only a
  // token without a markerId stays as it was. The pdf_fontsize attribute has no effect on the
  // HTML. In the second case two adjacent tokens are replaced one by one, with nothing between the
  // blocks.
  const std::vector<Case> cases = {
      {"{{report:marker markerId=\"mk_1\"}}", m + "on &lt;row&gt;<br/><code>first &lt;row&gt;</code></p></div>"},
      {"{{report:marker markerId=\"mk_1\" pdf_fontsize=\"8\"}}{{report:marker markerId=\"mk_1\"}}",
       m + "on &lt;row&gt;<br/><code>first &lt;row&gt;</code></p></div>" + m +
           "on &lt;row&gt;<br/><code>first &lt;row&gt;</code></p></div>"},
      {"{{report:marker markerId=\"mk_2\"}}", m + "<em>Marker mk_2 out of range.</em></p></div>"},
      {"{{report:marker markerId=\"mk_3\"}}", m + "<em>Missing marker node for mk_3.</em></p></div>"},
      {"{{report:marker markerId=\"mk_4\"}}", m + "root (Root line 42)</p></div>"},
      {"{{report:marker markerId=\"mk_5\"}}", m + "root line<br/><code>the &quot;42nd&quot; line</code></p></div>"},
      {"{{report:marker markerId=\"mk_9\"}}", m + "<em>Missing marker: mk_9</em></p></div>"},
      {"{{report:marker}}", "{{report:marker}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_report_tokens(c.token, tree, markers, {}), c.html) << c.token;
}

TEST(HtmlReport, ValuesInsertedAreNotReadAsTokens) {
  RegexTree tree;
  // Both tokens in this row could be resolved, since mk_1 exists and the user name is set below.
  // If the output were scanned again after a replacement, they would be expanded; mk_1 even points
  // back at this same row.
  const std::string node = add_rows_node(tree, rows({"{{report:marker markerId=\"mk_1\"}} {{report:username}}"}));
  MarkersById markers;
  markers["mk_1"] = model::MarkerEntry{"mk_1", "d", node, 0, std::nullopt};
  ReportTokenContext ctx;
  ctx.username = "u";
  const std::string html = replace_report_tokens(fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", node), tree, markers, ctx);
  // The braces survive and only the quotes are escaped, which shows that the row was treated as
  // text.
  EXPECT_NE(html.find("{{report:marker markerId=&quot;mk_1&quot;}} {{report:username}}"), std::string::npos) << html;
}

TEST(HtmlReport, BlocksStopAtTheCapAndCountTheRest) {
  RegexTree tree;
  std::vector<model::ResultLine> rs;
  // Rows are numbered from 0, so with three rows above the cap the last one shown is r(cap - 1),
  // and the first one left out is r(cap).
  for (std::uint64_t i = 0; i < kReportRowCap + 3; ++i) rs.push_back(row(fmt::format("r{}", i)));
  const std::string id = add_rows_node(tree, std::move(rs));
  const std::string html = replace_report_tokens(fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", id), tree, {}, {});
  EXPECT_NE(html.find(fmt::format("r{}\n3 more rows not shown\n</pre>", kReportRowCap - 1)), std::string::npos);
  EXPECT_EQ(html.find(fmt::format("r{}\n", kReportRowCap)), std::string::npos);
}

TEST(HtmlReport, SpilledRowsAreReadFromTheirFiles) {
  Scratch scratch;
  RegexTree tree;
  // The node starts without rows and gets them through the spill alone, so whatever is rendered
  // must have come from the files. `scratch` is declared before the tree and therefore outlives
  // it.
  const std::string id = add_rows_node(tree, {});
  spill_rows(*tree.node(id), scratch.root, rows({"s0", "s<1>", "s2"}));
  const std::string token = fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", id);
  EXPECT_EQ(replace_report_tokens(token, tree, {}, {}),
            "<div class=\"report-block report-text\"><pre>s0\ns&lt;1&gt;\ns2\n</pre></div>");

  // A table reads the spill's view order; a marker reads its row by position.
  RegexNode& n = *tree.node(id);
  // The view order lists storage positions: row 2 first, then row 0, with row 1 hidden. The marker
  // below still finds "s<1>" at position 1, because the view order does not apply to it.
  n.spill->view_order = std::vector<std::uint64_t>{2, 0};
  n.resultView = NodeResultView::table;
  n.tableConfig = TableConfig{};
  n.tableConfig->columns = {TableColumnSpec{"L", "0", std::nullopt}};
  // The header is padded to the widest cell, two characters here, and the rule below it has the
  // same width.
  EXPECT_EQ(render_table_results_plain(n), "L \n──\ns2\ns0");
  MarkersById markers;
  markers["mk_1"] = model::MarkerEntry{"mk_1", "d", id, 1, std::nullopt};
  EXPECT_EQ(replace_report_tokens("{{report:marker markerId=\"mk_1\"}}", tree, markers, {}),
            "<div class=\"report-block report-marker\"><p>d<br/><code>s&lt;1&gt;</code></p></div>");

  // Files that are gone: the block says so instead of showing nothing.
  std::filesystem::remove(n.spill->rows_file);
  n.resultView = NodeResultView::text;
  // The spill still names the removed file, and the message must contain that file name.
  EXPECT_NE(replace_report_tokens(token, tree, {}, {}).find(n.spill->rows_file.filename().string()), std::string::npos);
}

TEST(HtmlReport, ColumnWidths) {
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::uint32_t> widths;
  };
  // The widths are whole percentages that add up to 100. In the fourth case b and c have the same
  // content, yet c gets 10 and b gets 9, which fills the total after 81. The cell of 400
  // characters does not squeeze the other columns to nothing, and without columns the list is
  // empty.
  const std::vector<Case> cases = {
      {{}, {}, {}},
      {{"a"}, {}, {100}},
      {{"a", "b"}, {{"xxxx", ""}}, {66, 34}},
      {{"a", "b", "c"}, {{std::string(400, 'x'), "", ""}}, {81, 9, 10}},
      {{"é"}, {{"ééé"}}, {100}},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::compute_col_widths_pct(c.headers, c.rows), c.widths);
  EXPECT_EQ(tables::colgroup_html({}), "<colgroup></colgroup>");
  EXPECT_EQ(tables::colgroup_html({30, 70}), "<colgroup><col style=\"width:30%\"><col style=\"width:70%\"></colgroup>");
}

TEST(HtmlReport, ChartIdsForTheInterface) {
  struct Case {
    std::string html;
    std::vector<std::string> ids;
  };
  // Ids come back in order of appearance with repeats kept, as in a, b, a. The last case finds
  // none: the first id is empty, the second token has another attribute before nodeId, and the
  // third has a different token name.
  const std::vector<Case> cases = {
      {"<p>none</p>", {}},
      {"{{report:graph nodeId=\"a\"}}x{{report:graph nodeId=\"b\" width=\"3\"}}{{report:graph nodeId=\"a\"}}", {"a", "b", "a"}},
      {"{{report:graph nodeId=\"\"}}{{report:graph size=\"2\" nodeId=\"c\"}}{{report:graphs nodeId=\"d\"}}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_graph_node_ids(c.html), c.ids) << c.html;
}

}  // namespace
}  // namespace regex_analysis::reports
