// The report PDF builder checked on the files it writes: text, page sizes,
// embedded fonts, pagination of long tables, headers and page numbers, and
// the Markdown lines it understands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "pdf/fonts.hpp"
#include "pdf/report_pdf_builder.hpp"
#include "pdf/table.hpp"
#include "pdf_tools.hpp"

using namespace pdf_builder;
using namespace pdf_test;

namespace {

ReportPdfBuilder make(PdfConfig config = {}) {
  auto b = ReportPdfBuilder::try_new_with_config(std::move(config), bundled_fonts(), pdf_test::font_sets());
  EXPECT_TRUE(b.has_value()) << b.error();
  return std::move(*b);
}

std::filesystem::path finish_to(ReportPdfBuilder b, const TempDir& dir, const std::string& name = "out.pdf") {
  auto bytes = std::move(b).finish();
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return write_file(dir.path() / name, bytes.value_or(""));
}

}  // namespace

TEST(ReportPdfBuilder, TextIsEmbeddedOnAnA4PageAndTheFileIsSound) {
  TempDir dir;
  auto b = make();
  b.add_heading("Weekly summary", 1);
  b.add_text_formatted("Hello Ümit, 42 errors");
  auto pdf = finish_to(std::move(b), dir);
  std::string text = pdftotext(pdf);
  EXPECT_NE(text.find("Weekly summary"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello Ümit, 42 errors"), std::string::npos) << text;
  EXPECT_NE(pdfinfo(pdf).find("595.276 x 841.89 pts (A4)"), std::string::npos) << pdfinfo(pdf);
  auto fonts = font_lines(pdf);
  ASSERT_FALSE(fonts.empty());
  for (const auto& f : fonts) {
    EXPECT_NE(f.find("LiberationSans"), std::string::npos) << f;
    EXPECT_NE(f.find(" yes "), std::string::npos) << "not embedded: " << f;
  }
  auto check = qpdf_check(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(ReportPdfBuilder, PageSizesFollowTheSettingsByteForByte) {
  struct Case {
    const char* page_size;
    const char* pdfinfo_size;
  };
  // Letter and legal are whole millimetres: 216 mm is 612.283 pt.
  const Case cases[] = {
      {"a4", "595.276 x 841.89"},          {"letter", "612.283 x 790.866"},
      {"legal", "612.283 x 1009.13"},      {"a4-landscape", "841.89 x 595.276"},
      {"letter-landscape", "790.866 x 612.283"}, {"legal-landscape", "1009.13 x 612.283"},
      {"A4", "595.276 x 841.89"},          {" letter", "595.276 x 841.89"},
      {"tabloid", "595.276 x 841.89"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    PdfConfig config;
    config.pageSize = c.page_size;
    auto b = make(config);
    b.add_text_formatted("x");
    auto pdf = finish_to(std::move(b), dir, "size.pdf");
    EXPECT_NE(pdfinfo(pdf).find(c.pdfinfo_size), std::string::npos) << c.page_size << "\n" << pdfinfo(pdf);
  }
}

TEST(ReportPdfBuilder, ALongTableSpansPagesWithEveryRowAndItsHeaderOnEachPage) {
  TempDir dir;
  auto b = make();
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back({fmt::format("row-{:04}", i), fmt::format("value {}", i * 7)});
  CellColors colors(2000, std::vector<CellColorEntry>(2));
  colors[3][1] = std::make_pair(CellColor{255, 255, 255}, CellColor{200, 0, 0});
  b.add_table_colored({"Name", "Value"}, rows, {30, 70}, colors, std::nullopt);
  b.add_text_formatted("after the table");
  auto pdf = finish_to(std::move(b), dir);
  int pages = page_count(pdf);
  EXPECT_GT(pages, 10);
  std::string text = pdftotext(pdf);
  for (int i = 0; i < 2000; ++i)
    ASSERT_NE(text.find(fmt::format("row-{:04}", i)), std::string::npos) << "row " << i << " is missing";
  EXPECT_NE(text.find("after the table"), std::string::npos);
  // The header row is drawn at the top of every page the table is on.
  std::size_t headers = 0;
  for (std::size_t at = text.find("Name"); at != std::string::npos; at = text.find("Name", at + 1)) ++headers;
  EXPECT_EQ(static_cast<int>(headers), pages);
  EXPECT_EQ(qpdf_check(pdf).status, 0);
}

TEST(ReportPdfBuilder, HeaderTextAndPageNumbersOnEveryPage) {
  TempDir dir;
  struct Case {
    bool numbers;
    std::string header;
    std::string page3;  // expected header on page 3, empty: no header
  };
  const Case cases[] = {
      {true, "", "Page 3"},
      {false, "Audit", "Audit"},
      {true, "Audit", "Audit — Page 3"},  // pdftotext shows runs of blanks as one
      {false, "", ""},
  };
  for (const auto& c : cases) {
    PdfConfig config;
    config.showPageNumbers = c.numbers;
    config.headerText = c.header;
    auto b = make(config);
    for (int i = 0; i < 200; ++i) b.add_text_formatted(fmt::format("line {}", i));
    auto pdf = finish_to(std::move(b), dir, "header.pdf");
    ASSERT_GE(page_count(pdf), 3);
    std::string page3 = run("pdftotext -f 3 -l 3 " + shell_quote(pdf.string()) + " -").output;
    if (c.page3.empty()) {
      EXPECT_EQ(page3.find("Page"), std::string::npos) << page3;
    } else {
      EXPECT_EQ(page3.rfind(c.page3, 0), 0u) << "header " << c.header << " got:\n" << page3.substr(0, 80);
    }
  }
}

TEST(ReportPdfBuilder, EmptyDocumentsSayEmptyReport) {
  TempDir dir;
  auto empty = make();
  EXPECT_NE(pdftotext(finish_to(std::move(empty), dir)).find("(empty report)"), std::string::npos);
  auto blanks = make();
  blanks.add_blank_line();
  blanks.add_text_formatted("   ");
  blanks.push_runs_impl({TextRun{""}}, 0, 0, 0);
  EXPECT_FALSE(blanks.has_content());
  EXPECT_NE(pdftotext(finish_to(std::move(blanks), dir)).find("(empty report)"), std::string::npos);
}

TEST(ReportPdfBuilder, MarkdownLinesBecomeBlocksAndPipeTablesBecomeTables) {
  TempDir dir;
  auto b = make();
  b.add_markdown(
      "# Title\n\n- **a**\n> q\n| Host | Count |\n| --- | --- |\n| web\\|01 | 17 |\n```\ncode\n```\n#tag\n"
      "##### five\n**\n");
  auto pdf = finish_to(std::move(b), dir);
  std::string text = pdftotext(pdf);
  for (const char* want : {"Title", "•", "q", "Host", "Count", "web|01", "17", "code", "#tag", "##### five"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("---"), std::string::npos) << text;
  EXPECT_EQ(text.find("```"), std::string::npos) << text;
  EXPECT_EQ(text.find("**"), std::string::npos) << text;
  // The table's cells stand side by side in columns, not as a text with bars.
  std::string layout = pdftotext(pdf, true);
  EXPECT_EQ(layout.find("| Host"), std::string::npos) << layout;
  EXPECT_NE(layout.find("Host         Count"), std::string::npos) << layout;
  EXPECT_NE(layout.find("web|01       17"), std::string::npos) << layout;
}

TEST(ReportPdfBuilder, StyledRunsKeepTheirTextInOrder) {
  TempDir dir;
  auto b = make();
  b.push_runs_impl({TextRun{"plain "}, TextRun{"ERROR", std::nullopt, CellColor{255, 0, 0}},
                    TextRun{" bold", std::nullopt, std::nullopt, 14, true},
                    TextRun{" under", CellColor{0, 0, 255}, std::nullopt, std::nullopt, false, false, true}},
                   0, 4, 1);
  b.push_runs_impl({TextRun{"centred"}}, 2, 0, 0);
  b.add_graph_placeholder("c7");
  b.add_blockquote("quoted");
  auto pdf = finish_to(std::move(b), dir);
  std::string text = pdftotext(pdf);
  EXPECT_NE(text.find("plain ERROR bold under"), std::string::npos) << text;
  EXPECT_NE(text.find("[Chart (c7) — see HTML view]"), std::string::npos) << text;
  EXPECT_NE(text.find("quoted"), std::string::npos) << text;
}

TEST(ReportPdfBuilder, BuildersOnSeveralThreadsAtOnceEachWriteTheirOwnText) {
  constexpr int kThreads = 6;
  std::vector<std::string> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &outputs] {
      PdfConfig config;
      if (t % 2) config.customFontPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
      auto b = ReportPdfBuilder::try_new_with_config(config, bundled_fonts(), pdf_test::font_sets());
      if (!b) return;
      std::vector<std::vector<std::string>> rows;
      for (int i = 0; i < 300; ++i) rows.push_back({fmt::format("t{}-row{}", t, i), "日志"});
      b->add_heading(fmt::format("thread {}", t), 2);
      b->add_table_colored({"Name", "Text"}, rows, {}, {}, std::nullopt);
      auto bytes = std::move(*b).finish();
      if (bytes) outputs[t] = std::move(*bytes);
    });
  for (auto& th : threads) th.join();
  TempDir dir;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_FALSE(outputs[t].empty()) << "thread " << t;
    auto pdf = write_file(dir.path() / fmt::format("t{}.pdf", t), outputs[t]);
    std::string text = pdftotext(pdf);
    EXPECT_NE(text.find(fmt::format("thread {}", t)), std::string::npos);
    EXPECT_NE(text.find(fmt::format("t{}-row299", t)), std::string::npos);
    EXPECT_EQ(text.find(fmt::format("t{}-row", (t + 1) % kThreads)), std::string::npos);
  }
}

TEST(ReportPdfBuilder, ColumnWeightsShareTheTextWidth) {
  // Where each header word starts, in points from the page's left edge: the
  // text area is 180 mm wide from the 15 mm margin, cells are padded 1 mm.
  auto starts = [](const std::vector<std::uint32_t>& widths) {
    TempDir dir;
    auto b = make();
    b.add_table_colored({"Aa", "Bb", "Cc"}, {{"1"}}, widths, {}, std::nullopt);
    auto pdf = finish_to(std::move(b), dir);
    return std::vector<double>{word_box(pdf, "Aa").x_min, word_box(pdf, "Bb").x_min, word_box(pdf, "Cc").x_min};
  };
  const double mm = 72 / 25.4, left = 15 * mm + 1 * mm, width = 180 * mm;
  struct Case {
    std::vector<std::uint32_t> widths;
    std::vector<double> fractions;  // where columns 2 and 3 begin
  };
  const Case cases[] = {
      {{0, 1, 2}, {0.25, 0.5}},          // 0 counts as 1
      {{1, 1, 1, 1}, {1.0 / 3, 2.0 / 3}},  // another count: equal columns
      {{50, 25, 25}, {0.5, 0.75}},
      {{}, {1.0 / 3, 2.0 / 3}},
  };
  for (const auto& c : cases) {
    auto xs = starts(c.widths);
    EXPECT_NEAR(xs[0], left, 0.8);
    EXPECT_NEAR(xs[1], left + c.fractions[0] * width, 0.8) << c.widths.size();
    EXPECT_NEAR(xs[2], left + c.fractions[1] * width, 0.8) << c.widths.size();
  }
}

// A column that its weight would make narrower than 3 mm (its text laid
// out over its neighbours) gets 3 mm, and the others share the rest in
// proportion; holding one can push another below.
TEST(TableColumns, NoColumnIsNarrowerThanItsCellsNeed) {
  struct Case {
    std::vector<double> weights;
    double width;
    std::vector<double> widths;
  };
  std::vector<double> pct(21, 5);  // the report widths of 21 columns: the last takes the 0 left, counted as 1
  pct.back() = 1;
  std::vector<double> pct_widths(21, 177.0 / 20);
  pct_widths.back() = 3;
  const Case cases[] = {
      {{1, 1, 1}, 180, {60, 60, 60}},
      {{1, 1, 198}, 180, {3, 3, 174}},
      {{1, 3.1, 30}, 34.1, {3, 3, 28.1}},  // the second falls below only once the first is held
      {{1, 1}, 6, {3, 3}},
      {pct, 180, pct_widths},
  };
  for (const auto& c : cases) {
    auto widths = share_column_widths(c.weights, c.width);
    ASSERT_EQ(widths.size(), c.widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-6) << i << " of " << c.width;
  }
}

// A table gives every column at least 3 mm: one with more columns than the
// page's width holds so is refused before its cells are laid out (300
// columns over 300 rows once took minutes to lay out, a character a line).
TEST(ReportPdfBuilder, TablesWiderThanThePageHoldsAreRefused) {
  struct Case {
    std::size_t columns, rows;
    const char* page;
    const char* error;  // none: laid out
  };
  const Case cases[] = {
      {60, 3, "a4", nullptr},
      {61, 3, "a4",
       "PDF layout: a table of 61 columns is too wide for the page: a column needs at least 3 mm, and the 180 mm "
       "of the page's width hold at most 60"},
      {300, 300, "a4",
       "PDF layout: a table of 300 columns is too wide for the page: a column needs at least 3 mm, and the 180 "
       "mm of the page's width hold at most 60"},
      {89, 3, "a4-landscape", nullptr},
      {90, 3, "a4-landscape",
       "PDF layout: a table of 90 columns is too wide for the page: a column needs at least 3 mm, and the 267 "
       "mm of the page's width hold at most 89"},
  };
  for (const auto& c : cases) {
    PdfConfig config;
    config.pageSize = c.page;
    auto b = make(config);
    b.add_text_formatted("before the table");
    std::vector<std::string> headers;
    for (std::size_t i = 0; i < c.columns; ++i) headers.push_back(fmt::format("c{}", i));
    std::vector<std::vector<std::string>> rows(c.rows, std::vector<std::string>(c.columns, "value 12"));
    b.add_table_colored(std::move(headers), std::move(rows), {}, {}, std::nullopt);
    auto bytes = std::move(b).finish();
    if (c.error) {
      ASSERT_FALSE(bytes.has_value()) << c.columns;
      EXPECT_EQ(bytes.error(), c.error);
    } else {
      EXPECT_TRUE(bytes.has_value()) << c.columns << ": " << bytes.error();
    }
  }
}

TEST(ReportPdfBuilder, BlockSizesFollowTheSettings) {
  // pdftotext's word boxes are as high as the font size times a fixed
  // factor of the face, so their ratios are the ratios of the sizes.
  TempDir dir;
  PdfConfig config;
  config.bodyFontSize = 10;
  config.tableFontSize = 7;
  auto b = make(config);
  b.add_markdown("# Htitle\n## Hsub\nbody\n- item");
  b.add_table_colored({"Hdr"}, {{"cell"}}, {}, {}, std::nullopt);
  b.add_table_colored({"Big"}, {{"large"}}, {}, {}, 20);
  auto pdf = finish_to(std::move(b), dir);
  const double body = word_box(pdf, "body").height();
  ASSERT_GT(body, 0);
  struct Case {
    const char* word;
    double size;
  };
  for (const Case& c : {Case{"Htitle", 18}, Case{"Hsub", 15}, Case{"item", 10}, Case{"cell", 7}, Case{"Hdr", 7},
                        Case{"large", 20}})
    EXPECT_NEAR(word_box(pdf, c.word).height() / body, c.size / 10, 0.02) << c.word;
}

TEST(ReportPdfBuilder, BrokenTextAndEmptyTablesStillMakeASoundFile) {
  TempDir dir;
  auto b = make();
  b.add_text_formatted(std::string("bad \xff\xfe bytes and a ") + std::string(1, '\0') + "nul");
  b.push_runs_impl({TextRun{std::string("run \xc3")}}, 0, 0, 0);
  b.add_table_colored({"OnlyHeader"}, {}, {}, {}, std::nullopt);
  b.add_table_colored({"Wide"}, {{std::string(3000, 'x')}}, {}, {}, std::nullopt);
  auto pdf = finish_to(std::move(b), dir);
  std::string text = pdftotext(pdf);
  EXPECT_NE(text.find("bad"), std::string::npos) << text;
  EXPECT_NE(text.find("nul"), std::string::npos) << text;
  EXPECT_NE(text.find("OnlyHeader"), std::string::npos) << text;
  // A word longer than its cell wraps inside it instead of running off the
  // page: every piece of it ends before the right margin.
  std::string box = run("pdftotext -bbox " + shell_quote(pdf.string()) + " -").output;
  int pieces = 0;
  for (auto at = box.find(">xxxx"); at != std::string::npos; at = box.find(">xxxx", at + 1)) {
    auto start = box.rfind("<word", at);
    double x_max = std::stod(box.substr(box.find("xMax=\"", start) + 6));
    EXPECT_LE(x_max, 595.276 - 15 * 72 / 25.4 + 0.5);
    ++pieces;
  }
  EXPECT_GT(pieces, 5);
  EXPECT_EQ(qpdf_check(pdf).status, 0);
}

TEST(ReportPdfBuilder, MarginsThatLeaveNoRoomAnswerTheLayoutError) {
  PdfConfig config;
  config.marginTopMm = config.marginBottomMm = 200;
  auto b = ReportPdfBuilder::try_new_with_config(config, bundled_fonts(), pdf_test::font_sets());
  ASSERT_TRUE(b.has_value());
  b->add_text_formatted("does not fit");
  auto bytes = std::move(*b).finish();
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(), "PDF layout: an element does not fit on an empty page");
}

// Characters the document's face lacks come from the script fallbacks, one
// character at a time, and every face that draws something is embedded.
TEST(ReportPdfBuilder, OtherScriptsFallBackToFacesThatCoverThemAndAreEmbedded) {
  TempDir dir;
  auto b = make();
  b.add_text_formatted("CJK: 日志分析 完成");
  b.add_text_formatted("Korean: 로그 분석");
  b.add_text_formatted("Arabic: سجل مرحبا");
  b.add_text_formatted("Emoji: ok 😀 🦀 done");
  b.add_table_colored({"Name", "值"}, {{"错误", "مرحبا"}}, {50, 50}, {}, std::nullopt);
  auto pdf = finish_to(std::move(b), dir);
  std::string text = pdftotext(pdf);
  for (const char* line : {"CJK: 日志分析 完成", "Korean: 로그 분석", "Emoji: ok 😀 🦀 done", "值", "错误"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Right-to-left text comes out of pdftotext in its own order; each word
  // must be there whole (words without lam-alef, which it decomposes).
  for (const char* word : {"سجل", "مرحبا"}) EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  auto fonts = font_lines(pdf);
  auto has_face = [&](const char* name) {
    return std::any_of(fonts.begin(), fonts.end(), [&](const std::string& f) { return f.find(name) != std::string::npos; });
  };
  EXPECT_TRUE(has_face("LiberationSans")) << "the document's own face draws the Latin text";
  EXPECT_TRUE(has_face("DroidSansFallback")) << "Chinese comes from the CJK fallback";
  EXPECT_TRUE(has_face("DejaVuSans")) << "Arabic comes from the fallback that covers it";
  EXPECT_TRUE(has_face("NanumGothic")) << "Hangul comes from the Korean fallback";
  EXPECT_TRUE(has_face("Symbola")) << "emoji the other faces lack come from the symbol fallback";
  for (const auto& f : fonts) EXPECT_NE(f.find(" yes "), std::string::npos) << "not embedded: " << f;
  auto check = qpdf_check(pdf);
  EXPECT_EQ(check.status, 0) << check.output;
}

namespace {

// Every word box of the file as pdftotext -bbox gives it.
struct Word {
  std::string text;
  double x_min, x_max;
};
std::vector<Word> words_of(const std::filesystem::path& pdf) {
  std::string box = run("pdftotext -bbox " + shell_quote(pdf.string()) + " -").output;
  std::vector<Word> out;
  for (std::size_t at = box.find("<word"); at != std::string::npos; at = box.find("<word", at + 1)) {
    auto read = [&](std::string_view key) { return std::stod(box.substr(box.find(key, at) + key.size())); };
    auto open = box.find('>', at);
    auto close = box.find("</word>", open);
    out.push_back({box.substr(open + 1, close - open - 1), read("xMin=\""), read("xMax=\"")});
  }
  return out;
}

std::string without_white_space(std::string s) {
  std::erase_if(s, [](char c) { return c == '\n' || c == ' ' || c == '\f'; });
  return s;
}

}  // namespace

// Values of columns too narrow for them wrap between their characters, and
// no line shows a hyphen that the value does not have. pdftotext leaves a
// drawn hyphen out of the text but not out of the word's box: a piece of a
// wrapped value is exactly as wide as the same letters written whole in
// the wide column.
TEST(ReportPdfBuilder, NarrowColumnsWrapValuesWithoutDrawnHyphens) {
  TempDir dir;
  auto b = make();
  std::vector<std::vector<std::string>> rows = {{"POST", "method", "status", "12345.678", "POS meth statu 1234"},
                                                {"GET", "handler", "200", "0.5", "keepalive"}};
  b.add_table_colored({"verb", "route", "code", "ms", "conn"}, rows, {10, 10, 10, 10, 140}, {}, 10);
  auto pdf = finish_to(std::move(b), dir, "narrow.pdf");
  const std::string text = pdftotext(pdf);
  EXPECT_EQ(text.find('-'), std::string::npos) << text;
  const auto words = words_of(pdf);
  for (const std::string rest : {"T", "od", "s", "5.67"})
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == rest; }))
        << "the narrow column wraps its value before " << rest << "\n" << text;
  for (const std::string piece : {"POS", "meth", "statu", "1234"}) {
    std::vector<double> widths;
    for (const auto& w : words)
      if (w.text == piece) widths.push_back(w.x_max - w.x_min);
    ASSERT_EQ(widths.size(), 2u) << piece;
    EXPECT_NEAR(widths[0], widths[1], 0.2) << piece << ": the wrapped piece is drawn with a hyphen";
  }
}

// A word far longer than a line is cut where it fills the line: all of it
// is there, in order, and no line runs past the right margin.
TEST(ReportPdfBuilder, AWordOfManyLinesIsCutWhereItFillsEachLine) {
  TempDir dir;
  auto b = make();
  std::string word;
  for (int i = 0; i < 30000; ++i) word += static_cast<char>('a' + i % 26);
  b.push_runs_impl({TextRun{"before " + word + " after"}}, 0, 0, 1);
  auto pdf = finish_to(std::move(b), dir);
  EXPECT_EQ(without_white_space(pdftotext(pdf)), "before" + word + "after");
  const double right_margin_pt = (210.0 - 15.0) / 25.4 * 72.0;
  auto words = words_of(pdf);
  ASSERT_GT(words.size(), 50u);
  for (const auto& w : words) EXPECT_LE(w.x_max, right_margin_pt + 0.5) << w.text;
  // Lines are full: the middle lines of the word reach near the margin.
  EXPECT_GT(words[words.size() / 2].x_max, right_margin_pt - 20);
  EXPECT_EQ(page_count(pdf), 7) << "as many pages as pango's own breaking gave";
}

// Thai, Devanagari, Bengali, Tamil and Ethiopic text is drawn with the
// Noto face of its script, embedded; a character that no face has prints
// as a box, and the document says so once, naming it.
TEST(ReportPdfBuilder, ScriptsOfLogTextHaveFacesAndACharacterWithoutOneIsNamedOnce) {
  TempDir dir;
  auto b = make();
  const std::vector<std::pair<const char*, const char*>> scripts = {
      {"สวัสดีครับ", "NotoSansThai"},       {"नमस्ते दुनिया", "NotoSansDevanagari"}, {"নমস্কার", "NotoSansBengali"},
      {"வணக்கம்", "NotoSansTamil"}, {"ሰላም ለዓለም", "NotoSansEthiopic"}};
  for (const auto& [text, face] : scripts) b.add_text_formatted(text);
  auto made = std::move(b).finish_noting();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->warning, std::nullopt);
  auto pdf = write_file(dir.path() / "scripts.pdf", made->bytes);
  auto fonts = font_lines(pdf);
  for (const auto& [text, face] : scripts) {
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                            [&](const std::string& f) { return f.find(face) != std::string::npos; }))
        << face << " draws " << text;
  }
  for (const auto& f : fonts) EXPECT_NE(f.find(" yes "), std::string::npos) << "not embedded: " << f;
  const std::string text = pdftotext(pdf);
  for (const char* word : {"สวัสดีครับ", "வணக்கம்", "ሰላም"}) EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;

  // U+0378 and U+0379 are unassigned: no face has them.
  auto c = make();
  c.add_text_formatted("first \u0378 and \u0379");
  c.add_text_formatted("again \u0378");
  auto boxed = std::move(c).finish_noting();
  ASSERT_TRUE(boxed) << boxed.error();
  EXPECT_EQ(boxed->warning,
            std::optional<std::string>(
                "Some characters have no glyph in any installed font and print as boxes: U+0378, U+0379"));
}
