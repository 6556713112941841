// The table renderers (HTML, fixed-width text), the PDF table data and the
// result export, with exact outputs, for rows in memory and spilled rows.
#include <gtest/gtest.h>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "spill_fixture.hpp"
#include "regex_analysis/tables/html_tables.hpp"
#include "regex_analysis/tables/pdf_table_data.hpp"
#include "regex_analysis/tables/plain_tables.hpp"
#include "regex_analysis/tables/result_export.hpp"

namespace m = regex_analysis::model;
namespace fs = std::filesystem;
namespace tables = regex_analysis::tables;
using spill_test::TempDir;
using tables_test::row;
using tables_test::spill;
using tables_test::view_state;
using Texts = std::vector<std::string>;
using Positions = std::vector<std::uint64_t>;

namespace {

// Style texts of the report table, spelled out because the tests compare whole outputs byte by
// byte. A change of one character in the renderer's markup has to be repeated here.
const std::string kTh =
    "<th style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;background:#f5f5f5;\">";
const std::string kTd =
    "<td style=\"word-break:break-word;overflow-wrap:anywhere;white-space:normal;padding:4px;border:1px solid "
    "#999;vertical-align:top;\">";
const std::string kTableOpen =
    "<div class=\"report-block report-table\"><table style=\"table-layout:fixed;width:100%;border-collapse:"
    "collapse;font-size:11px;\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">";
// The export's own flat table uses these shorter cell styles. They also serve as the base to which
// colours are appended for styled cells.
const std::string kCell = "<td style=\"border:1px solid #ccc;padding:4px;\">";
const std::string kHead = "<th style=\"text-align:left;border:1px solid #ccc;padding:4px;\">";

// The title goes in unescaped, so callers here must pass text without HTML characters.
std::string doc(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"/><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// Name ($1) and Count ($2) over "alpha 3" and "b 12".
m::RegexNode name_count() {
  auto node = tables_test::table_node({row("alpha", "3"), row("b", "12")});
  // Replaces the fixture's columns so that the configured headers agree with the export columns in
  // kNameCount.
  node.tableConfig->columns = {{"Name", "$1", std::nullopt}, {"Count", "$2", m::ColumnSortType::decimal}};
  return node;
}

const std::vector<tables::ExportColumnSpec> kNameCount = {{"Name", "$1"}, {"Count", "$2"}};

// Runs one export and returns one of its two texts. Empty rows mean the whole view; otherwise they
// are view positions.
std::string exported(const m::RegexNode& node, const char* format, const Positions& rows = {},
                     const std::vector<tables::ExportColumnSpec>& columns = kNameCount, bool html = false) {
  auto r = tables::export_results(node, format, columns, rows);
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a string. A failed export is therefore reported here and then yields an empty text
  // instead of reading a missing result.
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? (html ? r->html : r->plain) : std::string();
}

// Offsets count bytes of the UTF-8 text, and the end is exclusive.
m::DecorationRange deco(std::uint64_t s, std::uint64_t e, std::optional<std::string> fg,
                        std::optional<std::string> bg = std::nullopt, bool underline = false) {
  m::DecorationRange d;
  d.start = s;
  d.end = e;
  d.fgColor = std::move(fg);
  d.bgColor = std::move(bg);
  d.underline = underline;
  return d;
}

}  // namespace

TEST(TableRender, NameCountInEveryForm) {
  const auto node = name_count();
  // The last column is padded as well, so lines end in spaces, and no line break follows the last
  // row.
  EXPECT_EQ(*tables::render_table_results_plain(node),
            "Name  | Count\n──────┼──────\nalpha | 3    \nb     | 12   ");
  EXPECT_EQ(exported(node, "table_plain"), "Name  | Count\n──────┼──────\nalpha | 3    \nb     | 12   ");
  EXPECT_EQ(exported(node, "table_csv"), "Name,Count\nalpha,3\nb,12");
  // The longest texts, "alpha" and "Count", both have five characters, hence the equal widths.
  EXPECT_EQ(*tables::render_flat_table_html(node, {0, 1}, node.tableConfig->columns),
            kTableOpen + "<colgroup><col style=\"width:50%\"><col style=\"width:50%\"></colgroup><thead><tr>" + kTh +
                "Name</th>" + kTh + "Count</th></tr></thead><tbody><tr>" + kTd + "alpha</td>" + kTd +
                "3</td></tr><tr>" + kTd + "b</td>" + kTd + "12</td></tr></tbody></table></div>");
  // The plain side of the HTML table is a simple join of the cells, without header or padding, and
  // so differs from table_plain.
  EXPECT_EQ(exported(node, "table_html"), "alpha | 3\nb | 12");
  EXPECT_EQ(exported(node, "table_html", {}, kNameCount, true),
            doc("Table", "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><thead><tr>" + kHead + "Name</th>" +
                             kHead + "Count</th></tr></thead><tbody><tr>" + kCell + "alpha</td>" + kCell +
                             "3</td></tr><tr>" + kCell + "b</td>" + kCell + "12</td></tr></tbody></table>"));
  EXPECT_EQ(exported(node, "plain"), "alpha 3\nb 12");
  EXPECT_EQ(exported(node, "html", {}, kNameCount, true),
            doc("Results",
                "<pre style=\"font-family:monospace;white-space:pre-wrap;\"><div><span>alpha 3</span></div>\n"
                "<div><span>b 12</span></div></pre>"));
  auto both = tables::export_results(node, "plain", kNameCount, {});
  // The formats without markup leave the html side empty.
  EXPECT_EQ(both->html, "");
}

// A short row is filled up with blank cells. Widths count characters, not bytes or screen columns:
// "日本" counts as two and gets one blank to reach the three of "ÄÖÜ". A line break inside a cell
// counts as a character too, so "a\nb" makes its column three wide.
TEST(TableRender, FixedWidthLayoutCases) {
  const struct {
    Texts headers;
    std::vector<Texts> lines;
    std::string expected;
  } cases[] = {
      {{"A", "B", "C"}, {{"x"}}, "A | B | C\n──┼───┼──\nx |   |  "},
      {{"A"}, {}, "A\n─"},
      {{"A", "B"}, {{"ÄÖÜ", "x"}, {"日本", "yy"}}, "A   | B \n────┼───\nÄÖÜ | x \n日本  | yy"},
      {{"H"}, {{"a\nb", "extra"}}, "H  \n───\na\nb"},  // cells as they are; extra cells ignored
      {{}, {{"x"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::format_fixed_width_table(c.headers, c.lines), c.expected);
  // A missing configuration is answered with a message as a normal result, not as an error, while
  // a configuration without columns gives an empty text.
  auto none = name_count();
  none.tableConfig.reset();
  EXPECT_EQ(*tables::render_table_results_plain(none), "Missing table configuration.");
  auto no_columns = name_count();
  no_columns.tableConfig->columns.clear();
  EXPECT_EQ(*tables::render_table_results_plain(no_columns), "");
}

TEST(TableRender, CsvQuotesEveryBreakingCharacter) {
  auto node = tables_test::table_node({row("a,b", "say \"hi\""), row("l1\nl2", "cr\ronly"), row("plain", "")});
  EXPECT_EQ(exported(node, "table_csv", {}, {{"N,ame", "$1"}, {"V", "$2"}}),
            "\"N,ame\",V\n\"a,b\",\"say \"\"hi\"\"\"\n\"l1\nl2\",\"cr\ronly\"\nplain,");
  // A position past the view picks no row, which is not the same as an empty pick: the header
  // stands alone here, while an empty pick exports all rows.
  EXPECT_EQ(exported(node, "table_csv", {9}), "Name,Count");
  EXPECT_EQ(exported(node, "table_csv", {}, {}), "\n\n\n");  // no columns: one empty line per row
}

TEST(TableRender, DecoratedLines) {
  // Decorations are written in order of their start, and each begins no earlier than where the
  // last one ended. In the first case red 1 to 4 goes first and blue 2 to 5 keeps just the "e". In
  // the third, "é" takes bytes 1 and 2, so start 2 moves back to 1 and end 9 is cut to the length
  // 4. An end below its start is treated as an empty range at the start.
  const struct {
    const char* what;
    std::string text;
    std::vector<m::DecorationRange> decorations;
    std::string expected;
  } cases[] = {
      {"overlaps are clipped to what is not written", "abcdef",
       {deco(2, 5, std::nullopt, "blue", true), deco(1, 4, "red")},
       "<span>a</span><span style=\"color:red\">bcd</span>"
       "<span style=\"background-color:blue;text-decoration:underline\">e</span><span>f</span>"},
      {"a decoration inside one already written gives an empty span", "abcdef",
       {deco(0, 6, "#ff0000"), deco(2, 3, "green")},
       "<span style=\"color:#ff0000\">abcdef</span><span style=\"color:green\"></span>"},
      {"offsets cut to the text and moved back to a character start", "aéb",
       {deco(2, 9, std::nullopt, "rgba(0, 0, 255, 0.5)")},
       "<span>a</span><span style=\"background-color:rgba(0, 0, 255, 0.5)\">éb</span>"},
      {"end below start", "abc", {deco(2, 1, "red")}, "<span>ab</span><span style=\"color:red\"></span><span>c</span>"},
      {"hostile colours are dropped", "a<b",
       {deco(0, 3, "red;background:url(x)\" onmouseover=\"alert(1)", "#12345g")},
       "<span>a&lt;b</span>"},
      {"no style at all", "ab", {deco(0, 1, std::nullopt)}, "<span>a</span><span>b</span>"},
      {"no decorations, empty text", "", {}, "<span></span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::line_to_html(c.text, c.decorations), c.expected) << c.what;

  // A row with an empty display text shows its original text.
  auto node = tables_test::table_node({row("x", "1")});
  node.edit_rows([](std::vector<m::ResultLine>& rows) {
    auto& r = rows[0];
    r.displayText.clear();
    r.originalText = "orig";
    // The offsets apply to whichever text is shown, here the original one, so 0 to 2 colours "or".
    r.decorations = {deco(0, 2, "red")};
  });
  EXPECT_EQ(exported(node, "plain"), "orig");
  EXPECT_EQ(exported(node, "html", {}, kNameCount, true),
            doc("Results", "<pre style=\"font-family:monospace;white-space:pre-wrap;\"><div><span style=\"color:red\">or"
                           "</span><span>ig</span></div></pre>"));
}

// Blanks and leading dollar signs are stripped from the reference before the lookup. The value is
// found under the full name "host.name", but the style under "host", the part before the first
// dot. Colours are appended to a base style that already ends in a semicolon, hence the double
// one.
TEST(TableRender, StyledCellsOfTheFlatHtmlTable) {
  m::ResultLine r;
  r.scopedCaptures = {{"host.name", "web"}, {"ip", "1.2.3.4"}};
  r.captureStyles["host"] = {"#0f0", std::nullopt};
  r.captureStyles["ip"] = {std::nullopt, "navy"};
  m::ResultLine hostile = r;
  // Neither value is an acceptable colour, so both are dropped and the cell keeps the bare base
  // style while its text is still shown.
  hostile.captureStyles["ip"] = {"red\"><script>x</script>", "expression(alert(1))"};
  const struct {
    const m::ResultLine& row;
    const char* ref;
    std::string expected;
  } cases[] = {
      {r, "$host.name", "<td style=\"border:1px solid #ccc;padding:4px;;color:#0f0\">web</td>"},
      {r, " $$ip ", "<td style=\"border:1px solid #ccc;padding:4px;;background-color:navy\">1.2.3.4</td>"},
      {r, "$missing", "<td style=\"border:1px solid #ccc;padding:4px;\"></td>"},
      {hostile, "$ip", "<td style=\"border:1px solid #ccc;padding:4px;\">1.2.3.4</td>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::capture_cell_html(c.row, c.ref), c.expected) << c.ref;
}

TEST(TableRender, RowSelectionFollowsTheView) {
  auto node = tables_test::table_node({row("a", "3"), row("b", "1"), row("c", "2")});
  // Picks count positions in this sorted view, so 0 means "b" and not the first stored row.
  view_state(node).sortColumn = "Num";  // view: b, c, a
  const struct {
    Positions rows;
    std::string expected;
  } cases[] = {
      {{}, "b 1\nc 2\na 3"},
      {{2, 0, 2}, "a 3\nb 1\na 3"},
      {{7, 3}, ""},
      {{1, 9}, "c 2"},
  };
  // The order and the repeats of a pick are kept: {2, 0, 2} gives a, b, a. Positions past the
  // three rows are skipped, and a pick made up of such positions gives an empty text instead of
  // falling back to the whole view.
  for (const auto& c : cases) EXPECT_EQ(exported(node, "plain", c.rows), c.expected);
  // Format names must match exactly; other case, a missing prefix or a trailing blank is refused,
  // and the error repeats the name as it was given.
  for (const char* bad : {"HTML", "csv", "", "table_csv "})
    EXPECT_EQ(tables::export_results(node, bad, kNameCount, {}).error(), std::string("Unknown export format: ") + bad);
}

TEST(TableRender, SubRowTables) {
  const std::vector<m::TableColumnSpec> columns = {
      {"Host", "$1", std::nullopt}, {"[Ev]", "[ev1_t .. ev9_t]", std::nullopt}};
  m::ResultLine r1 = row("h1", "0");
  r1.scopedCaptures = {{"ev1_t", "up"}, {"ev3_t", "down"}};
  m::ResultLine r2 = row("h2", "0");
  auto node = tables_test::table_node({r1, r2});
  node.tableConfig->columns = columns;
  node.tableConfig->subRowMode = true;
  r1.captureStyles["1"] = {"#f00", std::nullopt};

  // Row h1 has data for numbers 1 and 3 and so takes two lines; 2 has none and is skipped. Host is
  // printed on the first line alone. Row h2 has no numbers but still keeps one line, with an empty
  // range cell.
  EXPECT_EQ(*tables::render_table_results_plain(node), "Host | Ev  \n─────┼─────\nh1   | up  \n     | down\nh2   |     ");
  const std::string lines = "<tbody><tr>" + kTd + "h1</td>" + kTd + "up</td></tr><tr>" + kTd + "</td>" + kTd +
                            "down</td></tr><tr>" + kTd + "h2</td>" + kTd + "</td></tr></tbody></table></div>";
  const std::string head = "<colgroup><col style=\"width:50%\"><col style=\"width:50%\"></colgroup><thead><tr>" +
                           kTh + "Host</th>" + kTh + "Ev</th></tr></thead>";
  EXPECT_EQ(*tables::render_table_sub_rows_html_styled(node, columns, std::nullopt), kTableOpen + head + lines);
  // The caller's text replaces just the font size at the end of the style; the layout rules in
  // front of it stay.
  EXPECT_EQ(*tables::render_table_sub_rows_html_styled(node, columns, std::string("font-size:12pt")),
            "<div class=\"report-block report-table\"><table style=\"table-layout:fixed;width:100%;border-collapse:"
            "collapse;font-size:12pt\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">" + head + lines);
  // A style text cannot leave its attribute.
  const auto quoted = *tables::render_table_sub_rows_html_styled(node, columns, std::string("x\" onload=\"y"));
  // The quotes arrive as entities, so the whole text remains inside the style value. The next
  // check makes sure that no raw quote follows "onload=".
  EXPECT_NE(quoted.find("collapse;x&quot; onload=&quot;y\" border"), std::string::npos) << quoted;
  EXPECT_EQ(quoted.find("onload=\""), std::string::npos) << quoted;
  // The export's table form ignores its columns and row picks in sub-row mode.
  auto r = tables::export_results(node, "table_html", {{"X", "$2"}}, {1});
  ASSERT_TRUE(r.has_value()) << r.error();
  // In sub-row mode the plain side is the fixed-width table, not the cells joined by bars that the
  // flat export gives.
  EXPECT_EQ(r->plain, *tables::render_table_results_plain(node));
  EXPECT_EQ(r->html, doc("Table", kTableOpen + head + lines));

  // A range column without numbers: the flat table of the columns, default style.
  auto flat = node;
  // "[a .. b]" has no numbers and does not parse as a range, so the renderer falls back to the
  // flat table although sub-row mode is still on.
  flat.tableConfig->columns = {{"Host", "$1", std::nullopt}, {"R", "[a .. b]", std::nullopt}};
  const auto html = *tables::render_table_sub_rows_html_styled(flat, flat.tableConfig->columns, std::string("font-size:9pt"));
  // A search that may match at position 0 alone works as a starts-with test. The expected opening
  // contains the default 11px, which shows that the 9pt passed in is not used on this path.
  EXPECT_EQ(html.rfind(kTableOpen, 0), 0u) << html;
  EXPECT_NE(html.find(kTh + "R</th>"), std::string::npos);
  // (The unparsed reference reads as a cell reference: nothing for a row with
  // scoped captures, the display text for one without.)
  EXPECT_EQ(*tables::render_table_results_plain(flat), "Host | R   \n─────┼─────\nh1   |     \nh2   | h2 0");
}

TEST(TableRender, PdfTableData) {
  using Colours = std::vector<std::optional<tables::PdfCellColours>>;
  auto node = tables_test::table_node({row("b", "2"), row("a", "1"), row("c", "3")});
  node.tableConfig->columns.push_back({"Ip", "$a.2", std::nullopt});
  node.edit_rows([](std::vector<m::ResultLine>& rows) {
    rows[0].scopedCaptures = {{"a.2", "10.0.0.2"}};
    // "zz" is not a colour and comes out as no background, while the valid text colour beside it
    // is kept.
    rows[0].captureStyles["a"] = {"#f00", "zz"};  // a style under the name before the first "."
    // The blank in front of the colour is tolerated; hex 80 is the 128 expected below.
    rows[1].captureStyles["1"] = {std::nullopt, " #00ff80"};
  });
  view_state(node).sortColumn = "Num";
  // Leaves a (1) and b (2), in that order, so the first line of cells and of colours belongs to
  // the second stored row.
  view_state(node).columnFilters["Name"] = {"a", "b"};

  auto data = tables::collect_table_data_for_pdf(node);
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->headers, (Texts{"Name", "Num", "Ip"}));
  // ($a.2 of a row without scoped captures reads its display text.)
  EXPECT_EQ(data->lines, (std::vector<Texts>{{"a", "1", "a 1"}, {"b", "2", "10.0.0.2"}}));
  // The longest texts have 4, 3 and 8 characters. Their square roots 2, 1.73 and 2.83 add up to
  // 6.56, which gives 30 and 26 percent rounded down; the last column takes the remaining 44 so
  // that the sum is 100.
  EXPECT_EQ(data->widths, (std::vector<std::uint32_t>{30, 26, 44}));
  // In the flat form a cell without colours still has an entry, just an empty one. Sub-row mode
  // below has absent entries instead, and a reader must handle both.
  const tables::PdfCellColours plain;
  EXPECT_EQ(data->colours, (std::vector<Colours>{
                               {tables::PdfCellColours{std::nullopt, util::Rgb8{0, 255, 128}}, plain, plain},
                               {plain, plain, tables::PdfCellColours{util::Rgb8{255, 0, 0}, std::nullopt}},
                           }));

  // Without a configuration the PDF data is an empty success, whereas the fixed-width text gives a
  // message.
  auto none = node;
  none.tableConfig.reset();
  EXPECT_EQ(*tables::collect_table_data_for_pdf(none), tables::PdfTableData{});

  // Sub-row mode: absent entries, one per cell of the first line.
  auto sub = tables_test::table_node({row("h1", "0")});
  sub.tableConfig->columns = {{"Host", "$1", std::nullopt}, {"[E;F]", "[e1_t;e1_u .. e3_t]", std::nullopt}};
  sub.tableConfig->subRowMode = true;
  sub.edit_rows([](std::vector<m::ResultLine>& rows) {
    rows[0].scopedCaptures = {{"e1_t", "x"}, {"e2_u", "y"}, {"e2_t", "z"}};
    // A colour that would show in the flat form; the expected colours below contain none, because
    // sub-row mode does not carry styles.
    rows[0].captureStyles["1"] = {"#f00", std::nullopt};
  });
  auto s = tables::collect_table_data_for_pdf(sub);
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->headers, (Texts{"Host", "E", "F"}));
  // Number 1 has e1_t but no e1_u, so F is blank on the first line. Number 2 has both and adds a
  // line with an empty Host. Number 3 has no data and adds none.
  EXPECT_EQ(s->lines, (std::vector<Texts>{{"h1", "x", ""}, {"", "z", "y"}}));
  EXPECT_EQ(s->colours, (std::vector<Colours>(2, Colours(3))));
}

// Exports the same node from memory and from its rows file and requires equal results for both
// sides of the output. The second pick repeats a row and goes backwards, so reading the file must
// not depend on ascending positions.
TEST(TableRender, SpilledNodesReadThroughTheStore) {
  TempDir dir;
  auto memory = tables_test::table_node({row("a", "3"), row("b", "1"), row("c", "2")});
  memory.tableConfig->columns = {{"Name", "$1", std::nullopt}, {"Count", "$2", m::ColumnSortType::decimal}};
  auto spilled = memory;
  spill(spilled, dir);
  for (const char* format : {"plain", "html", "table_csv", "table_plain", "table_html"}) {
    for (const Positions& pick : {Positions{}, Positions{2, 0, 2}}) {
      auto a = tables::export_results(memory, format, kNameCount, pick);
      auto b = tables::export_results(spilled, format, kNameCount, pick);
      ASSERT_TRUE(b.has_value()) << format << ": " << b.error();
      EXPECT_EQ(*a, *b) << format;
    }
  }
  EXPECT_EQ(*tables::collect_table_data_for_pdf(spilled), *tables::collect_table_data_for_pdf(memory));
  // Guards the comparison above, which would also hold if both sides were empty.
  EXPECT_EQ(tables::collect_table_data_for_pdf(spilled)->lines.size(), 3u);
  // A view order of the handle is the view the export reads.
  spilled.spill->view_order = Positions{1, 2};
  EXPECT_EQ(exported(spilled, "plain"), "b 1\nc 2");
  // Picks apply on top of the handle's order: position 1 is row 2, "c 2", and 5 is past the two
  // entries.
  EXPECT_EQ(exported(spilled, "plain", {1, 5}), "c 2");

  // The handle keeps its path after the file is gone, so each reader below has to report the
  // failed open instead of giving a table without rows. Both an empty pick and a real one are
  // tried, so the whole-view read and the read of chosen rows are covered.
  fs::remove(spilled.spill->rows_file);
  const std::string gone = "Cannot open " + spilled.spill->rows_file.string() + ": No such file or directory (os error 2)";
  for (const Positions& pick : {Positions{}, Positions{0}}) {
    EXPECT_EQ(tables::export_results(spilled, "table_csv", kNameCount, pick).error(), gone);
    EXPECT_EQ(tables::export_results(spilled, "html", kNameCount, pick).error(), gone);
  }
  EXPECT_EQ(tables::collect_table_data_for_pdf(spilled).error(), gone);
  EXPECT_EQ(tables::render_table_results_plain(spilled).error(), gone);
  EXPECT_EQ(tables::render_table_sub_rows_html_styled(spilled, spilled.tableConfig->columns, std::nullopt).error(), gone);
}
