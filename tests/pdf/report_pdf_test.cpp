// The PDF of a generated report from its template HTML: common tokens,
// result tables across pages, result lines, markers and chart tokens, each
// checked in the text of the written file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "pdf/fonts.hpp"
#include "pdf/report_pdf.hpp"
#include "pdf/report_pdf_output.hpp"
#include "pdf_tools.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace m = regex_analysis::model;
namespace reports = regex_analysis::reports;

namespace {

// Google Test builds a new fixture for each test, so the tree, markers and folder start fresh. A
// test puts the ids in text_node and table_node into its template HTML, and render turns that and
// the members into a PDF file.
class ReportPdf : public ::testing::Test {
 protected:
  // The last argument of setenv replaces a USER that is already set, so "Hello report-tester" does
  // not depend on who runs the tests. The name is set before the context is built, in case the
  // context reads it.
  void SetUp() override {
    ::setenv("USER", "report-tester", 1);
    context = reports::build_report_token_context({"/var/log/app.log", std::nullopt, {}});

    auto text_id = tree.add_node("root", "ERROR", "", m::SearchType::pcre2);
    text_node = *text_id;
    std::vector<m::ResultLine> lines;
    for (int i = 0; i < 3; ++i) {
      m::ResultLine r;
      r.displayText = fmt::format("ERROR line {}", i);
      lines.push_back(r);
    }
    tree.node(text_node)->set_rows(lines);

    auto table_id = tree.add_node("root", "host=(\\S+) n=(\\d+)", "", m::SearchType::pcre2);
    table_node = *table_id;
    auto* t = tree.node(table_node);
    t->resultView = m::NodeResultView::table;
    t->tableConfig = m::TableConfig{"", {{"Host", "$1"}, {"Count", "$2"}}};
    std::vector<m::ResultLine> rows;
    for (int i = 0; i < 2000; ++i) {
      m::ResultLine r;
      // The padding keeps each name from being part of another: an unpadded "web-1" would be found
      // inside "web-10", and its missing row would go unnoticed.
      r.displayText = fmt::format("host=web-{:04} n={}", i, i);
      // No search runs here, so the captures are filled by hand. Slot 0, the place of the whole
      // match, stays empty; slots 1 and 2 line up with "$1" and "$2" in the columns.
      r.captures = {"", fmt::format("web-{:04}", i), std::to_string(i)};
      rows.push_back(r);
    }
    t->set_rows(rows);

    markers.emplace("mk_1", m::MarkerEntry{"mk_1", "Crash", "root", 41, std::nullopt});
    markers.emplace("mk_2", m::MarkerEntry{"mk_2", "Seen", text_node, 1, std::nullopt});
    markers.emplace("mk_3", m::MarkerEntry{"mk_3", "Late", text_node, 3, std::nullopt});
    markers.emplace("mk_4", m::MarkerEntry{"mk_4", "Gone", "node_99", 0, std::nullopt});
    markers.emplace("mk_5", m::MarkerEntry{"mk_5", "Boot", "root", 0, std::string("kernel: boot")});
  }

  // A failed render is recorded with EXPECT, because ASSERT needs a function that returns void.
  // The file is then written empty and the test goes on.
  std::filesystem::path render(const std::string& html) {
    auto bytes = pdf::generate_pdf_split({html, tree, markers, context, pdf_test::font_sets(), pdf::default_table_source(), pdf_test::bundled_fonts()});
    EXPECT_TRUE(bytes.has_value()) << bytes.error();
    return pdf_test::write_file(dir.path() / "report.pdf", bytes ? bytes->bytes : "");
  }

  m::RegexTree tree;
  std::string text_node, table_node;
  pdf::MarkerMap markers;
  reports::ReportTokenContext context;
  pdf_test::TempDir dir;
};

}  // namespace

TEST_F(ReportPdf, HelloUserOnA4WithEmbeddedFontsAndASoundFile) {
  auto pdf = render("<p>Hello {{report:username}}</p>");
  EXPECT_NE(pdf_test::pdftotext(pdf).find("Hello report-tester"), std::string::npos) << pdf_test::pdftotext(pdf);
  // A4 is 210 x 297 mm, which at 72 points to 25.4 mm is 595.276 x 841.89 points. The run of
  // spaces is pdfinfo's own column layout and part of the match.
  EXPECT_NE(pdf_test::pdfinfo(pdf).find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
      << pdf_test::pdfinfo(pdf);
  auto fonts = pdf_test::font_lines(pdf);
  // With no fonts listed, the loop below would have nothing to check and the test would pass.
  ASSERT_FALSE(fonts.empty());
  for (const auto& f : fonts) EXPECT_NE(f.find(" yes "), std::string::npos) << "not embedded: " << f;
  auto check = pdf_test::qpdf_check(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
}

TEST_F(ReportPdf, ATableOfTwoThousandRowsSpansPagesWithEveryRow) {
  // fmt turns each doubled brace into one, so four braces leave the two that open or close a
  // token, and the single pair takes the node id.
  auto pdf = render(fmt::format("<h1>Hosts</h1><p>{{{{report:searchResults nodeId=\"{}\" mode=\"table\"}}}}</p>"
                                "<p>The end</p>",
                                table_node));
  EXPECT_GT(pdf_test::page_count(pdf), 5);
  std::string text = pdf_test::pdftotext(pdf);
  // ASSERT ends the test at the first missing row, so a lost page gives one failure instead of one
  // for each of its rows.
  for (int i = 0; i < 2000; ++i)
    ASSERT_NE(text.find(fmt::format("web-{:04}", i)), std::string::npos) << "row " << i << " is missing";
  EXPECT_NE(text.find("Hosts"), std::string::npos);
  EXPECT_NE(text.find("The end"), std::string::npos);
  EXPECT_EQ(pdf_test::qpdf_check(pdf).status, 0);
}

TEST_F(ReportPdf, TokensBecomeRowsMarkerTextsAndPlaceholders) {
  std::string html = fmt::format(
      "<p>Before</p><p>{{{{report:searchResults nodeId=\"{0}\"}}}}</p>"
      "<p>{{{{report:searchResults nodeId=\"node_404\"}}}}</p>"
      "<p>{{{{report:marker markerId=\"mk_1\"}}}}</p><p>{{{{report:marker markerId=\"mk_2\"}}}}</p>"
      "<p>{{{{report:marker markerId=\"mk_3\"}}}}</p><p>{{{{report:marker markerId=\"mk_4\"}}}}</p>"
      "<p>{{{{report:marker markerId=\"mk_5\"}}}}</p><p>{{{{report:marker markerId=\"mk_nope\"}}}}</p>"
      "<p>{{{{report:graph nodeId=\"{0}\"}}}}</p><p>After {{{{report:logFilename}}}}</p>",
      text_node);
  std::string text = pdf_test::pdftotext(render(html));
  const char* wanted[] = {"Before",
                          "ERROR line 0",
                          "ERROR line 2",
                          "[Missing search node: node_404]",
                          "Crash (Root line 42)",
                          "Seen: ERROR line 1",
                          "Late (out of range)",
                          "Gone",
                          "Boot: kernel: boot",
                          "[Chart — see HTML view for visualization]",
                          "After app.log"};
  std::size_t at = 0;
  for (const char* w : wanted) {
    auto found = text.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << " (in order)\n" << text;
    // The next search starts from this hit, so a text that is present but in the wrong place
    // fails.
    at = found;
  }
  EXPECT_EQ(text.find("mk_nope"), std::string::npos) << text;
  EXPECT_EQ(text.find("{{report:"), std::string::npos) << text;
}

TEST_F(ReportPdf, EmptyTemplateGivesTheEmptyReportText) {
  EXPECT_NE(pdf_test::pdftotext(render("")).find("(empty report)"), std::string::npos);
}

TEST(PdfBreakOpportunities, ZeroWidthBreakAfterBreakCharacters) {
  EXPECT_EQ(pdf::add_pdf_break_opportunities("a_b.c=d/e"), "a_\u200Bb.\u200Bc=\u200Bd/\u200Be");
  EXPECT_EQ(pdf::add_pdf_break_opportunities(""), "");
}

TEST(PdfChartPlaceholders, DrawnChartPicturesBecomeThePlaceholder) {
  const std::string img = "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\" alt=\"Chart\">";
  struct Case {
    std::string page;
    std::string want;
  };
  // Only an image inside a closed report-graph div is replaced. A failure note in the div, an
  // image outside one, an unclosed div and an empty page must come back unchanged. The two charts
  // in a row check that one replacement does not swallow both.
  const Case cases[] = {
      {"<p>a<div class=\"report-graph\">" + img + "</div>b</p>",
       "<p>a<div class=\"report-graph\"><em>[Chart — see HTML view for visualization]</em></div>b</p>"},
      {"<div class=\"report-graph\"><em>[Chart render failed for n1]</em></div>",
       "<div class=\"report-graph\"><em>[Chart render failed for n1]</em></div>"},
      {"<div class=\"report-graph\">" + img + "</div><div class=\"report-graph\">" + img + "</div>",
       "<div class=\"report-graph\"><em>[Chart — see HTML view for visualization]</em></div>"
       "<div class=\"report-graph\"><em>[Chart — see HTML view for visualization]</em></div>"},
      {"<p>" + img + "</p>", "<p>" + img + "</p>"},
      {"<div class=\"report-graph\">" + img, "<div class=\"report-graph\">" + img},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf::charts_as_placeholders(c.page), c.want) << c.page;
}

// A finished page that the interface drew a chart into shows the chart's
// placeholder, as the PDF of the generated report does, in its place.
TEST_F(ReportPdf, AFinishedPagesDrawnChartPrintsThePlaceholder) {
  const std::string page =
      "<html><body><h2>Weekly</h2><p>Before the chart</p>"
      "<p><div class=\"report-graph\"><img src=\"data:image/svg+xml;base64,PHN2Zy8+\" alt=\"Chart\"></div></p>"
      "<p>After the chart</p></body></html>";
  auto resources = std::make_shared<pdf_builder::ResourceFolder>();
  resources->record(*pdf_test::bundled_fonts());
  auto bytes = pdf::ReportPdfOutput(resources, std::make_shared<pdf_builder::FontSets>()).page_pdf(page);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // This folder hides the fixture's dir, so page.pdf is kept apart from the report.pdf that render
  // writes below.
  pdf_test::TempDir dir;
  std::string text = pdf_test::pdftotext(pdf_test::write_file(dir.path() / "page.pdf", bytes->bytes));
  std::size_t at = 0;
  // The line feeds are part of the wanted texts: the placeholder must end its line and not run on
  // into the paragraph after it.
  for (const char* w : {"Before the chart\n", "[Chart — see HTML view for visualization]\n", "After the chart"}) {
    auto found = text.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << " (in order)\n" << text;
    at = found;
  }
  EXPECT_NE(pdf_test::pdftotext(render("<p>{{report:graph nodeId=\"node_9\"}}</p>"))
                .find("[Chart — see HTML view for visualization]"),
            std::string::npos);
}
