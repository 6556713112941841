// The typed sort: keys of each number type, their order, and ties that keep
// storage order in both directions.
#include <gtest/gtest.h>

#include <numeric>

#include "regex_analysis/tables/sort_keys.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using Type = m::ColumnSortType;

namespace {

// Each cell becomes capture 1 of a row of its own, and the column reads it back through "$1". The
// result tags each cell with its storage position, so that equal cells can be told apart: {"10",
// "9"} sorted as decimal, ascending, gives "9#1", "10#0".
std::vector<std::string> sorted_cells(const std::vector<std::string>& cells, Type type, bool descending) {
  std::vector<m::ResultLine> rows;
  for (const auto& c : cells) {
    m::ResultLine r;
    r.displayText = "row";
    r.captures = {"", c};
    rows.push_back(std::move(r));
  }
  // Positions start as 0, 1, 2 and so on; the sort moves these numbers and leaves the rows where
  // they are, so a position still indexes `cells` afterwards.
  std::vector<std::uint64_t> positions(rows.size());
  std::iota(positions.begin(), positions.end(), std::uint64_t{0});
  tables::sort_indices_by_column(positions, rows, m::TableColumnSpec{"V", "$1", type}, descending);
  std::vector<std::string> out;
  for (auto p : positions) out.push_back(cells[p] + "#" + std::to_string(p));
  return out;
}

// Writes an expected pair in the form that sorted_cells returns: {"-3", 5} becomes "-3#5".
std::vector<std::string> tag(std::vector<std::pair<std::string, int>> v) {
  std::vector<std::string> out;
  for (auto& [c, p] : v) out.push_back(c + "#" + std::to_string(p));
  return out;
}

// Cells that are no number of the column's type come after the numbers in both directions, and
// among themselves they follow the direction as text: "0x", "0x_1", "zz" ascending, "zz", "0x_1",
// "0x" descending. The descending lists are therefore not the ascending ones reversed.
TEST(TypedSort, EachNumberTypeInBothDirections) {
  const std::string forty_digits = "1234567890123456789012345678901234567890";
  const std::string big = std::string("0x1").append(40, '0');  // 2^160
  // Thirty-two F digits are 2^128 - 1, the largest unsigned 128-bit value, so `big` lies past any
  // built-in integer width and its order against this one needs exact big integers.
  const std::string u128max = std::string("0x").append(32, 'F');
  const std::string neg_big = std::string("-").append(big);
  const struct {
    Type type;
    std::vector<std::string> cells;
    // The number beside a cell is its storage position. Equal values stay in that order: "0x1F" at
    // 0 and "1f" at 5 are both 31 and keep 0 before 5 in both lists. As a float, 1e-400 ties with
    // "0" in the same way, while 1e400, "inf" and "NaN" are placed among the texts.
    std::vector<std::pair<std::string, int>> ascending;
    std::vector<std::pair<std::string, int>> descending;
  } cases[] = {
      {Type::hex,
       {"0x1F", "&h20", "-0x10", "0X0a", "zz", "1f", "0x", "0x_1", "0x1_0"},
       {{"-0x10", 2}, {"0X0a", 3}, {"0x1_0", 8}, {"0x1F", 0}, {"1f", 5}, {"&h20", 1},
        {"0x", 6}, {"0x_1", 7}, {"zz", 4}},
       {{"&h20", 1}, {"0x1F", 0}, {"1f", 5}, {"0x1_0", 8}, {"0X0a", 3}, {"-0x10", 2},
        {"zz", 4}, {"0x_1", 7}, {"0x", 6}}},
      {Type::hex,  // integers of any size, compared exactly
       {big, neg_big, u128max, "7", "- 0x8"},
       {{neg_big, 1}, {"- 0x8", 4}, {"7", 3}, {u128max, 2}, {big, 0}},
       {{big, 0}, {u128max, 2}, {"7", 3}, {"- 0x8", 4}, {neg_big, 1}}},
      {Type::binary,
       {"0b101", "&b11", "-0b1", "1_0", "0b2", "--11", "0B11"},
       {{"-0b1", 2}, {"1_0", 3}, {"&b11", 1}, {"--11", 5}, {"0B11", 6}, {"0b101", 0}, {"0b2", 4}},
       {{"0b101", 0}, {"&b11", 1}, {"--11", 5}, {"0B11", 6}, {"1_0", 3}, {"-0b1", 2}, {"0b2", 4}}},
      {Type::decimal,
       {"10", "9", "1.5", "abc", forty_digits, "-3", "+7", " 9 ", "1e2", "9.0"},
       {{"-3", 5}, {"1.5", 2}, {"+7", 6}, {"9", 1}, {" 9 ", 7}, {"9.0", 9}, {"10", 0},
        {"1e2", 8}, {forty_digits, 4}, {"abc", 3}},
       {{forty_digits, 4}, {"1e2", 8}, {"10", 0}, {"9", 1}, {" 9 ", 7}, {"9.0", 9}, {"+7", 6},
        {"1.5", 2}, {"-3", 5}, {"abc", 3}}},
      {Type::float_,
       {"2", "inf", "1e3", "-0.5", ".5", "5.", "NaN", "1e400", "1e-400", "0", "1.e1", "."},
       {{"-0.5", 3}, {"1e-400", 8}, {"0", 9}, {".5", 4}, {"2", 0}, {"5.", 5}, {"1.e1", 10},
        {"1e3", 2}, {".", 11}, {"1e400", 7}, {"NaN", 6}, {"inf", 1}},
       {{"1e3", 2}, {"1.e1", 10}, {"5.", 5}, {"2", 0}, {".5", 4}, {"1e-400", 8}, {"0", 9},
        {"-0.5", 3}, {"inf", 1}, {"NaN", 6}, {"1e400", 7}, {".", 11}}},
      {Type::scientific,
       {"6.02e23", "1.6E-19", "-1e0", "x", "+1E+1", "1e", "-Infinity"},
       {{"-1e0", 2}, {"1.6E-19", 1}, {"+1E+1", 4}, {"6.02e23", 0}, {"-Infinity", 6}, {"1e", 5}, {"x", 3}},
       {{"6.02e23", 0}, {"+1E+1", 4}, {"1.6E-19", 1}, {"-1e0", 2}, {"x", 3}, {"1e", 5}, {"-Infinity", 6}}},
      {Type::string,
       {"B", "a", "", "b", "B", "ab", "é", "10", "9"},
       {{"", 2}, {"10", 7}, {"9", 8}, {"B", 0}, {"B", 4}, {"a", 1}, {"ab", 5}, {"b", 3}, {"é", 6}},
       {{"é", 6}, {"b", 3}, {"ab", 5}, {"a", 1}, {"B", 0}, {"B", 4}, {"9", 8}, {"10", 7}, {"", 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted_cells(c.cells, c.type, false), tag(c.ascending)) << "ascending " << static_cast<int>(c.type);
    EXPECT_EQ(sorted_cells(c.cells, c.type, true), tag(c.descending)) << "descending " << static_cast<int>(c.type);
  }
}

// The rows have no captures, so the cells come from displayText. As text "10" sorts before "9",
// giving 0, 2, 1; compared as numbers, row 1 would come first.
TEST(TypedSort, AbsentSortTypeSortsAsText) {
  std::vector<m::ResultLine> rows(3);
  rows[0].displayText = "10";
  rows[1].displayText = "9";
  rows[2].displayText = "10";
  std::vector<std::uint64_t> positions = {2, 1, 0};  // ties resolve by position, not by input order
  tables::sort_indices_by_column(positions, rows, m::TableColumnSpec{"V", "", std::nullopt}, false);
  EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 2, 1}));
}

TEST(SortKeys, RadixCellsAndMixedComparisons) {
  const struct {
    const char* text;
    unsigned radix;
    // No value means that the text is not a number in that radix. A sign may stand before or after
    // the prefix, and two minus signs cancel, so "--5" is 5. An underscore may end the digits but
    // not start them: "1_" is 1, "_1" is nothing.
    std::optional<long long> value;
  } cases[] = {
      {"0x1F", 16, 31},  {"&H1f", 16, 31}, {"-0x10", 16, -16}, {"-  0x10", 16, -16},
      {"0x-5", 16, -5},  {"--5", 16, 5},   {"+a", 16, 10},     {"0x", 16, std::nullopt},
      {"", 16, std::nullopt}, {"_1", 16, std::nullopt}, {"1_", 16, 1}, {"0x0x1", 16, std::nullopt},
      {"0b", 2, std::nullopt}, {"&b101", 2, 5}, {"102", 2, std::nullopt}, {"-0", 2, 0},
  };
  for (const auto& c : cases) {
    const auto v = c.radix == 16 ? tables::parse_radix_cell(c.text, 16, "0x", "&h")
                                 : tables::parse_radix_cell(c.text, 2, "0b", "&b");
    // This has to stop the test on a mismatch, because the value check below reads c.value
    // whenever `v` is present.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_TRUE(v->is_small() && v->small() == *c.value) << c.text;
    }
  }
  // One key of each kind: an integer, a floating-point number and a text.
  const tables::CellSortKey one = tables::SortInteger(1), half = 0.5, text = std::string("a");
  // The sign of the result gives the order, and the last argument asks for descending. That flag
  // turns number against number (1 and 0.5 change places below) but not number against text.
  EXPECT_TRUE(tables::compare_sort_keys(one, text, false) < 0);
  EXPECT_TRUE(tables::compare_sort_keys(one, text, true) < 0);  // numbers first in both directions
  EXPECT_TRUE(tables::compare_sort_keys(text, half, true) > 0);
  EXPECT_TRUE(tables::compare_sort_keys(one, half, false) > 0);
  EXPECT_TRUE(tables::compare_sort_keys(one, half, true) < 0);
  EXPECT_TRUE(tables::compare_sort_keys(tables::SortInteger(3), 3.0, false) == 0);
  // Integers beyond the double range meet floats as infinities.
  const auto huge = tables::parse_radix_cell(std::string("1").append(300, '0'), 16, "0x", "&h");
  ASSERT_TRUE(huge.has_value());
  // A 1 and 300 zeros in base 16 is 2^1200, past the largest double, which lies just under 2^1024.
  EXPECT_EQ(huge->to_double(), HUGE_VAL);
  // 16^40 is 2^160, a power of two within range, so the conversion has to be exact.
  EXPECT_EQ(tables::parse_radix_cell(std::string("1").append(40, '0'), 16, "0x", "&h")->to_double(), 0x1p160);
}

}  // namespace
