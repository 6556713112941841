// The block-built export text: joined exactly whatever the block size and
// the cut of the pieces, and exports longer than a block equal to the same
// rows rendered by hand.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "regex_analysis/tables/result_export.hpp"
#include "regex_analysis/tables/text_blocks.hpp"
#include "util/json_string.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;

namespace {

TEST(TextBlocks, JoinsEveryPieceInOrderWhateverTheBlockSize) {
  const std::vector<std::string> pieces = {"", "a", "bc", std::string(17, 'x'), "", "\n", std::string(5, '\0'), "end"};
  std::string whole;
  for (const auto& p : pieces) whole += p;
  for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{16}, whole.size(),
                                  whole.size() + 1, tables::TextBlocks::kBlock}) {
    tables::TextBlocks text(block);
    for (const auto& p : pieces) {
      text.buffer() += p;
      text.flush_if_full();
    }
    EXPECT_EQ(text.size(), whole.size()) << block;
    EXPECT_EQ(text.take(), whole) << block;
    EXPECT_EQ(text.size(), 0u) << block;
    EXPECT_EQ(text.take(), "") << block;
    // Used again after a take, it starts empty.
    text.buffer() += "again";
    text.flush_if_full();
    EXPECT_EQ(text.take(), "again") << block;
  }
  tables::TextBlocks untouched;
  EXPECT_EQ(untouched.take(), "");
}

// Escaped as it fills, between pieces that each start at a line break, the
// text is the escape of the whole, whatever the block size: quotes, control
// bytes, characters of several bytes, and bytes that are no UTF-8, a
// sequence left open at a piece's end among them.
TEST(TextBlocks, EscapedAsItFillsIsTheEscapeOfTheWhole) {
  const std::vector<std::string> pieces = {"first \"row\"", "\n\x01tab\tend\\", "\n\xe2\x82", "\n\xff\xc3\xa9",
                                           "", "\n" + std::string(40, 'x') + "\xf0\x9f\x98\x80", "\n\x7f/"};
  std::string whole, expected;
  for (const auto& p : pieces) whole += p;
  util::json::append_escaped(expected, whole);
  for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{16}, whole.size()}) {
    std::string escaped = "kept:";
    tables::TextBlocks text(block, escaped);
    for (const auto& p : pieces) {
      text.buffer() += p;
      text.flush_if_full();
    }
    text.end_escaped();
    EXPECT_EQ(escaped, "kept:" + expected) << block;
    EXPECT_EQ(text.size(), 0u) << block;
  }
}

TEST(TextBlocks, ExportsLongerThanABlockMatchTheRowsRenderedByHand) {
  // About 2.5 blocks of CSV: rows with quotes and commas so that fields
  // are quoted, and cells that cross the block boundaries.
  std::vector<m::ResultLine> rows;
  std::string plain, csv = "Name,Count";
  const std::size_t n = 3 * tables::TextBlocks::kBlock / 64;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = "name \"" + std::to_string(i * 7919 % 100003) + "\", with comma and padding";
    const std::string count = std::to_string(i);
    rows.push_back(tables_test::row(name, count));
    plain += (i ? "\n" : "") + name + " " + count;
    csv += "\n\"name \"\"" + std::to_string(i * 7919 % 100003) + "\"\", with comma and padding\"," + count;
  }
  ASSERT_GT(csv.size(), 2 * tables::TextBlocks::kBlock);
  const auto node = tables_test::table_node(std::move(rows));
  const std::vector<tables::ExportColumnSpec> columns = {{"Name", "$1"}, {"Count", "$2"}};
  auto a = tables::export_results(node, "table_csv", columns, {});
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->plain, csv);
  EXPECT_EQ(a->html, "");
  auto b = tables::export_results(node, "html", columns, {});
  ASSERT_TRUE(b.has_value()) << b.error();
  EXPECT_EQ(b->plain, plain);
  EXPECT_TRUE(b->html.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"/><title>Results</title></head>"
                                  "<body><pre style=\"font-family:monospace;white-space:pre-wrap;\"><div><span>name "
                                  "&quot;0&quot;, with comma and padding 0</span></div>\n<div>"));
  EXPECT_TRUE(b->html.ends_with(" with comma and padding " + std::to_string(n - 1) + "</span></div></pre></body></html>"));
  EXPECT_EQ(std::count(b->html.begin(), b->html.end(), '\n'), static_cast<std::ptrdiff_t>(n - 1));
  // Every row picked, in reverse: the same lines the other way round.
  std::vector<std::uint64_t> reverse(n);
  for (std::size_t i = 0; i < n; ++i) reverse[i] = n - 1 - i;
  auto c = tables::export_results(node, "plain", columns, reverse);
  ASSERT_TRUE(c.has_value()) << c.error();
  std::string backwards;
  for (std::size_t i = n; i-- > 0;)
    backwards += (i + 1 == n ? "" : "\n") + node.rows()[i].displayText;
  EXPECT_EQ(c->plain, backwards);
}

}  // namespace
