// The template editor's document rendered into a PDF: the style readers,
// the runs of decorated result lines, and the blocks of a document as their
// text comes out of the written file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "pdf/fonts.hpp"
#include "pdf/lexical_pdf.hpp"
#include "pdf_tools.hpp"
#include "regex_analysis/reports/expansion_bound.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace m = regex_analysis::model;
using namespace pdf::lexical;
using pdf_builder::CellColor;

TEST(LexicalStyles, ColoursAndFontSizesFromStyleTexts) {
  struct Case {
    const char* style;
    std::optional<CellColor> colour;
    std::optional<CellColor> background;
    std::optional<std::uint8_t> size;
  };
  // The first usable colour wins, but not every bad one is passed over: after "red" or an
  // incomplete rgb() the search goes on, while a bad hex value such as #zz0 ends it with nothing.
  // Sizes are rounded, 10.5pt to 11, and capped at 255, the most the 8-bit result holds. A blank
  // before the unit or a percentage gives no size. Property names must match exactly, in lower
  // case and with no blank before the colon.
  const Case cases[] = {
      {"color: rgb(255, 0, 0); font-size: 16px", CellColor{255, 0, 0}, std::nullopt, 16},
      {"font-size: 10.5pt", std::nullopt, std::nullopt, 11},
      {"font-size: 12 px", std::nullopt, std::nullopt, std::nullopt},
      {"font-size: 50%", std::nullopt, std::nullopt, std::nullopt},
      {"font-size: 900px", std::nullopt, std::nullopt, 255},
      {"color: red; color: #00f", CellColor{0, 0, 255}, std::nullopt, std::nullopt},
      {"color: #zz0; color: #00f", std::nullopt, std::nullopt, std::nullopt},
      {"color: rgb(1,2); color: #010203", CellColor{1, 2, 3}, std::nullopt, std::nullopt},
      {"color: rgb(1,2,300)", std::nullopt, std::nullopt, std::nullopt},
      {"background-color: #ff0", std::nullopt, CellColor{255, 255, 0}, std::nullopt},
      {"COLOR: #fff; color :#fff", std::nullopt, std::nullopt, std::nullopt},
  };
  // Each style goes through all three readers, so an empty column also proves that a reader takes
  // nothing from a neighbouring property, such as a text colour from background-color.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_lexical_color(c.style), c.colour) << c.style;
    EXPECT_EQ(parse_lexical_bg_color(c.style), c.background) << c.style;
    EXPECT_EQ(parse_lexical_font_size(c.style), c.size) << c.style;
  }
  // A zero-width space follows each slash and dot, giving the layout places to break a long path
  // without printing anything.
  EXPECT_EQ(softbreak_cell("path/to/file.log"), "path/\u200Bto/\u200Bfile.\u200Blog");
}

TEST(LexicalRuns, DecorationsMergeAndCutAtTheText) {
  m::ResultLine row;
  row.displayText = "abcdef";
  // The ends are exclusive, so these ranges cover "bc" and "cde". Because they overlap they become
  // one run from 1 to 5 that carries the styles of both: "b" is underlined and "e" is bold, though
  // neither range says so by itself.
  row.decorations = {{.start = 1, .end = 3, .fgColor = "#ff0000", .bold = true}, {.start = 2, .end = 5, .underline = true}};
  auto runs = result_line_to_runs(row, 9);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[1].text, "bcde");
  EXPECT_EQ(runs[1].colour, (CellColor{255, 0, 0}));
  EXPECT_TRUE(runs[1].bold);
  EXPECT_TRUE(runs[1].underline);
  EXPECT_EQ(runs[2].text, "f");
  // The size passed in is given to every run, decorated or not.
  for (const auto& r : runs) EXPECT_EQ(r.size, 9);

  // The text has six characters, so the range from 10 to 12 lies outside it and is dropped, while
  // 4 to 99 is cut to 4 to 6. The ranges need not come in ascending order.
  row.decorations = {{.start = 10, .end = 12, .bold = true}, {.start = 4, .end = 99, .italic = true}};
  runs = result_line_to_runs(row, 8);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "abcd");
  EXPECT_EQ(runs[1].text, "ef");
  EXPECT_TRUE(runs[1].italic);

  row.displayText = "é!";  // a cut inside a character moves back to its start
  // Offsets count bytes: the accented letter takes bytes 0 and 1 and the exclamation mark byte 2.
  // Start 1 therefore moves back to 0, and the run takes in the whole text.
  row.decorations = {{.start = 1, .end = 3, .bold = true}};
  runs = result_line_to_runs(row, 8);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "é!");
  EXPECT_TRUE(runs[0].bold);
}

namespace {

Json text(const std::string& t, int format = 0, const std::string& style = "") {
  return {{"type", "text"}, {"text", t}, {"format", format}, {"style", style}};
}

// The extra keys are written last, so one named "type" or "children" would replace the value set
// here.
Json block(const std::string& type, Json children, Json extra = Json::object()) {
  Json b = {{"type", type}, {"children", std::move(children)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
  return b;
}

}  // namespace

TEST(LexicalDocument, BlocksAndTokensInDocumentOrder) {
  ::setenv("USER", "doc-user", 1);
  m::RegexTree tree;
  // The tree hands out the id, so the token in the document below is formatted with it instead of
  // naming a fixed node.
  auto rows_id = *tree.add_node("root", "x", "", m::SearchType::pcre2);
  std::vector<m::ResultLine> rows(2);
  rows[0].displayText = "first result";
  rows[1].displayText = "second result";
  rows[1].decorations = {{.start = 0, .end = 6, .bgColor = "#ffcc00", .underline = true}};
  tree.node(rows_id)->set_rows(rows);
  pdf::MarkerMap markers;
  markers.emplace("mk_1", m::MarkerEntry{"mk_1", "Crash", "root", 41, std::nullopt});
  // USER has been set before this point, so the username token has a known value to print whatever
  // account runs the test.
  auto tokens = regex_analysis::reports::build_report_token_context({"/logs/app.log", std::nullopt, {}});
  // The map stays empty, so the graph token has no picture to draw and must leave its placeholder
  // text.
  std::map<std::string, std::string, std::less<>> images;
  RenderContext ctx{tree, markers, tokens, images};

  // Tokens are replaced in paragraphs but stay as written in headings and quotes, which is why
  // both places are covered. The second list item sets its own number, 7, and the third is still
  // numbered by its position, 3.
  Json doc = Json::array({
      block("heading", Json::array({text("Summary")}), {{"tag", "h2"}}),
      block("heading", Json::array({text("{{report:date}} kept")}), {{"tag", "title"}}),
      block("paragraph", Json::array({text("User "), text("{{report:username}}", 1)})),
      block("paragraph", Json::array({text("a"), {{"type", "linebreak"}}, text("b")})),
      block("paragraph", Json::array({text("Rows:", 1), text(fmt::format("{{{{report:searchResults nodeId=\"{}\"}}}}", rows_id))})),
      block("paragraph", Json::array({text("{{report:marker markerId=\"mk_1\"}}")})),
      block("paragraph", Json::array({text("{{report:graph nodeId=\"node_9\"}}")})),
      block("paragraph", Json::array({text("{{report:foo}}")})),
      block("quote", Json::array({text("quoted {{report:username}}")})),
      block("list", Json::array({block("listitem", Json::array({text("one")})),
                                 block("listitem", Json::array({text("seven")}), {{"value", 7}}),
                                 block("listitem", Json::array({text("three")}))}),
            {{"listType", "number"}}),
      block("table", Json::array({block("tablerow", Json::array({block("tablecell", Json::array({text("Path")}))})),
                                  block("tablerow", Json::array({block("tablecell", Json::array({text("var/log.txt")}))}))})),
      block("layout-columns", Json::array({block("column", Json::array({block("paragraph", Json::array({text("left col")}))})),
                                           block("column", Json::array({block("paragraph", Json::array({text("right col")}))}))})),
      block("code", Json::array({text("not shown")})),
  });
  auto b = pdf_builder::ReportPdfBuilder::try_new_with_config({}, pdf_test::bundled_fonts(), pdf_test::font_sets());
  ASSERT_TRUE(b.has_value()) << b.error();
  // The blocks go one after another into the same builder with the same context, so their order in
  // the file is the order of the array.
  for (const auto& node : doc) ASSERT_TRUE(render_top_level_node(*b, node, ctx).has_value());
  auto bytes = std::move(*b).finish();
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  pdf_test::TempDir dir;
  std::string out = pdf_test::pdftotext(pdf_test::write_file(dir.path() / "doc.pdf", *bytes));
  const char* wanted[] = {"Summary", "{{report:date}} kept", "User doc-user", "a", "b", "Rows:", "first result",
                          "second result", "Crash (Root line 42)", "[Chart (node_9) — see HTML view]",
                          "quoted {{report:username}}", "1. one", "7. seven", "3. three", "Path", "var/log.txt",
                          "left col", "right col"};
  // Each search begins where the previous match began, so a text that is present but printed too
  // early fails as well.
  std::size_t at = 0;
  for (const char* w : wanted) {
    auto found = out.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << " (in order)\n" << out;
    at = found;
  }
  // An unknown report token disappears instead of showing its braces to the reader, and a code
  // block is left out altogether.
  EXPECT_EQ(out.find("{{report:foo}}"), std::string::npos) << out;
  EXPECT_EQ(out.find("not shown"), std::string::npos) << out;
}

TEST(LexicalDocument, ResultRowsTakeTheirTokensFontSize) {
  m::RegexTree tree;
  auto id = *tree.add_node("root", "x", "", m::SearchType::pcre2);
  std::vector<m::ResultLine> rows(1);
  rows[0].displayText = "rowword";
  tree.node(id)->set_rows(rows);
  pdf::MarkerMap markers;
  auto tokens = regex_analysis::reports::build_report_token_context({std::nullopt, std::nullopt, {}});
  std::map<std::string, std::string, std::less<>> images;
  RenderContext ctx{tree, markers, tokens, images};
  struct Case {
    std::string attrs;
    double size;
  };
  // Without the attribute, rows are set at 8 points. A plus sign is accepted, but 300 is ignored
  // and gives 8 again; it is not capped at 255 as a style's font-size is.
  const Case cases[] = {{"", 8}, {" pdf_fontsize=\"14\"", 14}, {" pdf_fontsize=\"+12\"", 12}, {" pdf_fontsize=\"300\"", 8}};
  for (const auto& c : cases) {
    // A new document for each case leaves one "rowword" in the file, which matters because
    // word_box takes the first match.
    auto b = pdf_builder::ReportPdfBuilder::try_new_with_config({}, pdf_test::bundled_fonts(), pdf_test::font_sets());
    ASSERT_TRUE(b.has_value());
    // This word is set at the default body size of 11 points and serves as the measure for the
    // row.
    b->add_text_formatted("bodyword");
    // In a format string a doubled brace prints one, so four give the two that a token needs. The
    // attribute text brings its own leading blank.
    ASSERT_TRUE(render_pragma(*b, fmt::format("{{{{report:searchResults nodeId=\"{}\"{}}}}}", id, c.attrs), ctx));
    pdf_test::TempDir dir;
    auto pdf = pdf_test::write_file(dir.path() / "rows.pdf", *std::move(*b).finish());
    double body = pdf_test::word_box(pdf, "bodyword").height();
    // Comparing two heights from the same page cancels the font's own proportions: 14 points must
    // give about 14/11, or 1.27, and 8 points about 0.73. The tolerance of 0.02 equals 0.22
    // points, so sizes one point apart are still told apart.
    EXPECT_NEAR(pdf_test::word_box(pdf, "rowword").height() / body, c.size / 11, 0.02) << c.attrs;
  }
}

// Table cells print the values of the log unchanged: no blank creeps in
// after "/", ".", "_" or "=", and a long path still wraps inside its column.
TEST(LexicalDocument, TableCellsKeepTheirTextAndLongPathsWrap) {
  m::RegexTree tree;
  pdf::MarkerMap markers;
  auto tokens = regex_analysis::reports::build_report_token_context({std::nullopt, std::nullopt, {}});
  std::map<std::string, std::string, std::less<>> images;
  RenderContext ctx{tree, markers, tokens, images};
  const std::string long_path = "/var/log/sablemoor/services/orders/archive/worker_pool_7/retry=3/2026.12.29.log";
  auto cell = [](const std::string& t) { return block("tablecell", Json::array({text(t)})); };
  Json table = block("table", Json::array({
      block("tablerow", Json::array({cell("Request"), cell("Ratio"), cell("File")})),
      block("tablerow", Json::array({cell("/api/v1/orders/25637"), cell("0.0009765625"), cell(long_path)})),
  }));
  auto b = pdf_builder::ReportPdfBuilder::try_new_with_config({}, pdf_test::bundled_fonts(), pdf_test::font_sets());
  ASSERT_TRUE(b.has_value()) << b.error();
  ASSERT_TRUE(render_top_level_node(*b, table, ctx).has_value());
  auto bytes = std::move(*b).finish();
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  pdf_test::TempDir dir;
  std::string out = pdf_test::pdftotext(pdf_test::write_file(dir.path() / "table.pdf", *bytes));
  // Finding the value in one piece shows that neither a blank nor a line break was put into it.
  EXPECT_NE(out.find("/api/v1/orders/25637"), std::string::npos) << out;
  EXPECT_NE(out.find("0.0009765625"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u200B"), std::string::npos) << "the break opportunities print nothing";
  // The path wraps: no single line holds it, but its lines joined give it whole.
  EXPECT_EQ(out.find(long_path), std::string::npos) << out;
  // Only line breaks are removed, so a blank or hyphen added where the path wraps would still make
  // the search below fail.
  std::string joined;
  for (char c : out)
    if (c != '\n') joined += c;
  EXPECT_NE(joined.find(long_path), std::string::npos) << out;
}

// Many small pieces of a document whose variable is long add up: past the
// expansion bound the render stops with the bound's text before the text
// is laid out.
TEST(LexicalDocument, PiecesExpandingPastTheBoundStopTheRender) {
  m::RegexTree tree;
  pdf::MarkerMap markers;
  // The variable holds 1 MiB, so a token of a few characters grows about a hundred thousand times
  // when it is replaced.
  auto tokens = regex_analysis::reports::build_report_token_context(
      {std::nullopt, std::nullopt, {{"%g:big%", std::string(std::size_t{1} << 20, 'v')}}});
  std::map<std::string, std::string, std::less<>> images;
  RenderContext ctx{tree, markers, tokens, images};
  auto b = pdf_builder::ReportPdfBuilder::try_new_with_config({}, pdf_test::bundled_fonts(), pdf_test::font_sets());
  ASSERT_TRUE(b.has_value()) << b.error();
  // One such paragraph stays within the bound; only the sum over many can pass it, so the count
  // has to carry over from one block to the next.
  const Json piece = block("paragraph", Json::array({text("{{var:big}}")}));
  // The bound is reported by an exception and not through the returned result, so the loop is
  // expected to be left by the catch. Reaching FAIL means that all 100 pieces were accepted.
  try {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(render_top_level_node(*b, piece, ctx).has_value());
    FAIL() << "100 MiB of text was accepted";
  } catch (const regex_analysis::reports::ReportTooLarge& e) {
    EXPECT_STREQ(e.what(), regex_analysis::reports::kReportTooLarge);
    // The count may pass the cap by no more than the one piece of 1 MiB that broke it, which shows
    // that the render stopped at once.
    EXPECT_LE(tokens.expanded, regex_analysis::reports::kReportExpansionCap + (std::size_t{1} << 20));
  }
}
