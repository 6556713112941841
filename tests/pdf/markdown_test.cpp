// Report HTML to Markdown, case by case, and the Markdown road to PDF with
// its tables kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/fonts.hpp"
#include "pdf/html_to_markdown.hpp"
#include "pdf/markdown_pdf.hpp"
#include "pdf_tools.hpp"

using pdf::convert_table;
using pdf::decode_entities;
using pdf::html_to_markdown;
using pdf::strip_tags;

TEST(HtmlToMarkdown, ConvertsTheTagsReportsUse) {
  struct Case {
    std::string html;
    std::string markdown;
  };
  // An empty list item is skipped and uses up no number. Lists do not nest: an item ends at the
  // first closing li and the list at the first closing ul, so the nested case gives one item "ab"
  // and leaves "c" as plain text. Blanks beside a tag are kept inside a paragraph but lost outside
  // one, hence "xyz". An unclosed comment does not swallow what follows it. Preformatted text
  // keeps its indentation but loses blank lines and carriage returns.
  const Case cases[] = {
      {"<html><head><style>p{}</style></head><body><p>x</p></body></html>", "x\n\n"},
      {"<p>whole</p>", "whole\n\n"},
      {"<body> <span> </span> </body>", ""},
      {"<!-- note --><p>a</p>", "a\n\n"},
      {"<!-- open <p>a</p>", "a"},
      {"<h2 class=\"t\">A &amp; B</h2>", "## A & B\n\n"},
      {"<h3></h3>", "### \n\n"},
      {"<p style=\"white-space: pre-wrap\"><strong>Bold</strong> and <em>it</em></p>", "**Bold** and *it*\n\n"},
      {"<p><strong><em>x</em></strong></p>", "**x**\n\n"},
      {"<p>a<br>b</p>", "a b\n\n"},
      {"<p></p>", ""},
      {"<p>x</p><br><p>y</p>", "x\n\n\ny\n\n"},
      {"x\n<ul><li>a</li><li> </li><li>b</li></ul>", "x\n\n- a\n- b\n\n"},
      {"<ol><li>a</li><li> </li><li>b</li></ol>", "1. a\n2. b\n\n"},
      {"<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- ab\n\nc"},
      {"<p><code>a &lt; b</code></p>", "`a < b`\n\n"},
      {"x <span>y</span> z", "xyz"},
      {"a < b", "a < b"},
      {"<p>&amp;lt; &nbsp; &copy;</p>", "<   &copy;\n\n"},
      {"<p><b>open</p>", "open\n\n"},
      {"<div class=\"report-block report-text\"><pre>  one\n\n&lt;two&gt;\r\n</pre></div>", "```\n  one\n<two>\n```\n\n"},
      {"<p><div class=\"report-block report-text\"><pre>r1\nr2</pre></div></p>", "```\nr1\nr2\n```\n\n"},
      {"<p>See <div class=\"report-block report-table\"><table><tr><th>h</th></tr><tr><td>v</td></tr></table></div></p>",
       "| h |\n| --- |\n| v |\n\n\n"},
      {"<table></table>", "\n\n"},
      {"<p>label<table></table></p>", ""},
  };
  // The comparison is exact, so the number of line breaks at the end is part of what each case
  // fixes.
  for (const auto& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, UnclosedPiecesAndBreaksInBothWalks) {
  struct Case {
    std::string html;
    std::string markdown;
  };
  // A break becomes a blank inside a paragraph but a new line outside one. An item or cell that is
  // not closed runs on to the next closing tag, so "a" and "b" share one item, and the cell holds
  // "a|b" and "c" together.
  const Case cases[] = {
      {"<ul><li>a</li><li>b", "- a\n- b\n\n"},
      {"<ol><li x>a<li>b</li></ol>", "1. ab\n\n"},
      {"<p>a<br/>b<i>c</i>&amp;<span>d</span></p>", "a b*c*&d\n\n"},
      {"<p>a<br</p>", "a<br\n\n"},
      {"x<br", "x<br"},
      {"<br", "\n"},
      {"x<br/> y <em>", "x\ny"},
      {"a < b", "a < b"},
      {"<table><tr><td>a|b<td>c</td><td>d</tr></table>", "| a\\|bc | d |\n| --- | --- |\n\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

TEST(HtmlToMarkdown, TablesTakeTheirHeaderEscapeBarsAndShortenLongCells) {
  struct Case {
    std::string html;
    std::string markdown;
  };
  // The limit lies at 120: a cell of exactly 120 stays whole, while one of 200 keeps its first 117
  // characters and gets an ellipsis.
  std::string long_cell(200, 'x');
  std::string exact(120, 'y');
  // With no th cells the first row becomes the header; with several header rows the last one wins.
  // The header sets the width, so a short row is filled with empty cells and a long one is cut.
  // Bars are escaped, or they would split the cell.
  const Case cases[] = {
      {"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
       "| A | B |\n| --- | --- |\n| 1 | 2 |\n"},
      {"<table><tr><td>A</td></tr><tr><td>1</td></tr></table>", "| A |\n| --- |\n| 1 |\n"},
      {"<table><tr><th>a|b</th></tr></table>", "| a\\|b |\n| --- |\n"},
      {"<table><tr><th>h</th></tr><tr><td>" + long_cell + "</td></tr></table>",
       "| h |\n| --- |\n| " + std::string(117, 'x') + "… |\n"},
      {"<table><tr><th>h</th></tr><tr><td>" + exact + "</td></tr></table>", "| h |\n| --- |\n| " + exact + " |\n"},
      {"<table><tr><th>a</th><th>b</th></tr><tr><td>1</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
       "| a | b |\n| --- | --- |\n| 1 |  |\n| 1 | 2 |\n"},
      {"<table><tr><th>old</th></tr><tr><th>new</th></tr></table>", "| new |\n| --- |\n"},
      {"<table><tr><th>h</th></tr><tr><td>open cell</tr></table>", "| h |\n| --- |\n| open cell |\n"},
      {"<table><tr></tr></table>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_table(c.html).first, c.markdown) << c.html;
  std::string html = "<div class=\"report-table\"><table><tr><td>a</td></tr></table></div>tail";
  // The second value is the offset just past the table and its closing div. The four characters of
  // "tail" remain, so reading can go on from there.
  EXPECT_EQ(convert_table(html).second, html.size() - 4);
}

TEST(HtmlToMarkdown, EntitiesAndTagsOfFragments) {
  // The ampersand is decoded before the others, so "&amp;lt;" becomes "&lt;" and then "<".
  // Entities outside the known set stay as written.
  EXPECT_EQ(decode_entities("&amp;lt; &quot;&#39;&#x27;&apos; &copy;"), "< \"''' &copy;");
  EXPECT_EQ(strip_tags("<b>a</b> &amp; <i>b"), "a & b");
  // A "<" followed by a blank is text and not the start of a tag.
  EXPECT_EQ(strip_tags("x < y"), "x < y");
}

TEST(MarkdownPdf, KeepsHeadingsListsAndTables) {
  auto bytes = pdf::render_markdown_to_pdf_bytes(
      "# Errors by host\n\nSome *text* and **bold** and `code`.\n\n1. first\n2. second\n\n"
      "| Host | Count |\n| --- | --- |\n| web01 | 17 |\n| db02 | 3 |\n\n> quoted\n\n```\nline one\nline two\n```\n",
      pdf_test::bundled_fonts(), pdf_test::font_sets());
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  pdf_test::TempDir dir;
  auto path = pdf_test::write_file(dir.path() / "md.pdf", bytes->bytes);
  // The layout mode keeps the cells of a table row side by side in the extracted text.
  std::string text = pdf_test::pdftotext(path, true);
  // The sentence must come out without its asterisks and backticks, which shows that they were
  // read as formatting.
  for (const char* want : {"Errors by host", "Some text and bold and code.", "1. first", "2. second", "quoted",
                           "line one", "line two"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_NE(text.find("Host"), std::string::npos) << text;
  EXPECT_NE(text.find("web01"), std::string::npos) << text;
  EXPECT_EQ(text.find("| Host"), std::string::npos) << "the table was written as text:\n" << text;
  // qpdf also exits with a non-zero status for warnings, so 0 means that it found nothing to
  // report in the file structure.
  EXPECT_EQ(pdf_test::qpdf_check(path).status, 0);
}
