/*
 * Checks how a report template becomes plain text, from single tag-stripping helpers up to the
 * full token expansion. The first two tests call strip_html_to_text and template_html_to_plain
 * directly. The last feeds templates through replace_report_tokens_plain, which takes the log name
 * and variables from a ReportTokenContext and looks up search results, markers and charts by id
 * through the PlainReportData interface. FakeData answers those lookups from in-memory maps, so a
 * case needs neither a tree nor a file.
 */
#include "regex_analysis/reports/plain_report.hpp"

#include <gtest/gtest.h>

#include <map>

#include "regex_analysis/reports/plain_text.hpp"

namespace regex_analysis::reports {
namespace {

// Stands in for the report's data source. An id absent from a map yields nullopt, and that is how
// the cases reach the "Missing ..." texts.
class FakeData : public PlainReportData {
 public:
  std::map<std::string, std::string, std::less<>> results;
  std::map<std::string, PlainMarker, std::less<>> markers;
  std::map<std::string, PlainChartNode, std::less<>> charts;

  std::optional<std::string> results_text(std::string_view id) const override {
    auto it = results.find(id);
    return it == results.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<PlainMarker> marker(std::string_view id) const override {
    auto it = markers.find(id);
    return it == markers.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<PlainChartNode> chart_node(std::string_view id) const override {
    auto it = charts.find(id);
    return it == charts.end() ? std::nullopt : std::optional(it->second);
  }
};

// U+2550 takes three bytes in UTF-8, so the rule is 55 characters wide but 165 bytes long.
std::string rule() {
  std::string r;
  for (int i = 0; i < 55; ++i) r += "\u2550";
  return r;
}

// The line break at each end belongs to the box, so text directly before or after a graph token
// ends up on a line of its own.
std::string box(const std::string& name, const std::string& type) {
  return "\n" + rule() + "\n Graph: \"" + name + "\"\n Type: " + type +
         "\n [Graphical output not available in text format]\n" + rule() + "\n";
}

TEST(PlainText, StripsTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"<b>a</b> > b", "a  b"},
      {"a <unclosed", "a "},
      {"a &amp; b", "a &amp; b"},
  };
  // A lone ">" is dropped while the spaces around it stay, which gives "a  b" with two spaces. An
  // unclosed "<" swallows the rest of the input, and entities are left undecoded.
  for (const auto& [in, want] : cases) EXPECT_EQ(strip_html_to_text(in), want) << in;
}

// Pins down uneven tag handling: "<BR>" breaks the line but "<Br>" does not, and "td" cells are
// joined with " | " while "th" cells run together. Three closed paragraphs before "b" give two
// line breaks and four give three, so blank runs are not squeezed to one fixed length. Trailing
// blanks are cut from a line, leading ones stay.
TEST(PlainText, TemplateHtmlToLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>a</p><p>b</p>", "a\nb"},
      {"<P>a</P>b", "a\nb"},
      {"a<br>b<br/>c<br />d<BR>e<Br>f", "a\nb\nc\nd\nef"},
      {"<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>", "a | b"},
      {"<tr><th>x</th><th>y</th></tr>", "xy"},
      {"<h1>T</h1><ul><li>a</li><li>b</li></ul>", "T\na\nb"},
      {"<p>a</p><p></p><p></p><p>b</p>", "a\n\nb"},
      {"<p>a</p><p></p><p></p><p></p><p>b</p>", "a\n\n\nb"},
      {"<p>  indented \t </p>\r\n<p>x</p>", "  indented\n\nx"},
      {"a  \r\nb\n", "a\nb"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(tidy_plain_lines(template_html_to_plain(in)), want) << in;
  }
}

TEST(PlainReport, ExpandsTokensAndKeepsInsertedValuesIntact) {
  FakeData data;
  data.results["node_3"] = "x <y> z\nw <unclosed";
  data.markers["mk_1"] = {"Boot", true, true, std::nullopt, 41, std::nullopt};
  data.markers["mk_2"] = {"Root<line>", true, true, std::string("the line"), 0, std::nullopt};
  data.markers["mk_3"] = {"Row", true, false, std::nullopt, 2, std::string("row <2>")};
  data.markers["mk_4"] = {"Gone", false, false, std::nullopt, 0, std::nullopt};
  data.markers["mk_5"] = {"Past", true, false, std::nullopt, 9, std::nullopt};
  // Only the first line of a chart's name reaches the box, and a chart without a type prints as
  // "Chart".
  data.charts["g1"] = {"Latency\nsecond line", std::string("BoxPlot")};
  data.charts["g2"] = {"Plain", std::nullopt};

  ReportTokenSource src;
  src.log_path = "/logs/a<b>.log";
  // The stored key is "%g:v%", while the template reaches it as "{{var:v}}".
  src.variables = {{"%g:v%", "<i>&</i>"}};
  std::tm now{};
  ReportTokenContext ctx = make_report_token_context(src, now, "ann");

  struct Case {
    const char* html;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      // Values reach the text as they are: no tag stripping, no escaping.
      {"<p>{{report:logFilename}} {{var:v}}</p>", "a<b>.log <i>&</i>"},
      {R"(<p>{{report:searchResults nodeId="node_3"}}</p><p>after</p>)", "x <y> z\nw <unclosed\nafter"},
      // Every attribute form reads alike.
      {R"({{report:searchResults nodeId="node_3" mode="table"}})", "x <y> z\nw <unclosed"},
      {R"({{report:searchResults nodeId="node_3" html_fontsize="9" pdf_fontsize="7"}})", "x <y> z\nw <unclosed"},
      {R"({{report:searchResults html_fontsize="9" nodeId="nope"}})", "Missing search node: nope"},
      {R"({{report:searchResults mode="table"}})", R"({{report:searchResults mode="table"}})"},
      {R"({{report:marker markerId="mk_1" html_fontsize="8"}})", "Boot (Root line 42)"},
      {R"({{report:marker markerId="mk_2"}})", "Root<line>\nthe line"},
      {R"({{report:marker markerId="mk_3"}})", "Row\nrow <2>"},
      {R"({{report:marker markerId="mk_4"}})", "Missing marker node for mk_4"},
      {R"({{report:marker markerId="mk_5"}})", "Marker mk_5 out of range."},
      {R"({{report:marker markerId="mk_9"}})", "Missing marker: mk_9"},
      {R"(<p>{{report:graph nodeId="g1" width="600"}}</p>)", box("Latency", "BoxPlot")},
      {R"(a{{report:graph nodeId="g7"}}b)", "a\n" + rule() + "\n Graph: \"g7\"\n Type: Chart\n [Graphical output not available in text format]\n" + rule() + "\nb"},
  };
  // An unknown graph id still draws a box, with the id as its name, whereas unknown search nodes
  // and markers give a "Missing" text. A searchResults token without a nodeId stays in the output
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(replace_report_tokens_plain(c.html, ctx, data), c.want) << c.html;

  // This function replaces the graph token alone: the surrounding paragraph tags survive, unlike
  // in the full expansion above.
  EXPECT_EQ(replace_graph_tokens_plain(R"(<p>{{report:graph nodeId="g2"}}</p>)", data),
            "<p>" + box("Plain", "Chart") + "</p>");
}

}  // namespace
}  // namespace regex_analysis::reports
