// The typed columns kept with a node's rows: the sort over their keys, the
// value filters over their codes and the distinct values, each compared
// with reading every row's cell on tables of hostile cells (no number,
// NaN, infinities, empty, bytes that are not UTF-8, mixed types, ties),
// small and large enough to be cut into parts for several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include <fmt/format.h>

#include "node_fixture.hpp"
#include "regex_analysis/tables/parallel_sort.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/sort_column.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/text_column.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using Type = m::ColumnSortType;
using tables_test::view_state;

namespace {

const std::vector<std::string> kIntegers = {
    "0", "-0", "+5", " 5 ", "5", "-3", "9223372036854775807", "-9223372036854775808", "9007199254740993",
    "", " ", "abc", "\xff\xfe", "\xc3\x84", "NaN", "inf", "12abc", "-"};
const std::vector<std::string> kMixed = {
    "0", "-0.0", "0.0", "1.5", "-1e300", "1e400", "nan", "-inf", "Infinity", "5", "5.0", "9007199254740992",
    "-9007199254740992", "2.5e-310", "", "x", "\xc3", "1e5", "-2", "1E5", ".5", "5."};
// Integers past 64 bits, and integers past 2^53 beside floats: these keep
// the comparison of whole keys.
const std::vector<std::string> kWide = {"99999999999999999999", "1", "2.5", "x", "-1", ""};
const std::vector<std::string> kPast53 = {"9007199254740993", "9007199254740992.0", "9007199254740992", "1", "y"};
const std::vector<std::string> kRadix = {"0x1F", "-0x1f", "&hFF", "1_0", "0x", "_1", "ff", "0b101", "-0b1",
                                         "&b11", "1_1", "2", "", "b", "- 0x10", "+1", "\xff"};
const std::vector<std::string> kRadixBig = {"0x1" + std::string(40, '0'), "0x10", "1", "zz"};

std::vector<m::ResultLine> rows_of(const std::vector<std::string>& cells, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<m::ResultLine> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].displayText = "row";
    rows[i].captures = {"", cells[rng() % cells.size()], "r" + std::to_string(i)};
  }
  return rows;
}

std::vector<std::uint64_t> all(std::size_t n) {
  std::vector<std::uint64_t> p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  return p;
}

// The order over the kept columns and over every row's cell.
void expect_same_sort(const std::vector<m::ResultLine>& list, Type type, bool descending) {
  const m::TableColumnSpec column{"V", "$1", type};
  auto by_cells = all(list.size());
  tables::sort_indices_by_column(by_cells, list, column, descending);
  const m::NodeRows rows = m::NodeRows::of(list);
  auto by_keys = all(list.size());
  tables::sort_indices_by_column(by_keys, rows, column, descending);
  ASSERT_EQ(by_keys, by_cells) << "type " << static_cast<int>(type) << (descending ? " descending" : "");
  // A second sort takes the kept keys.
  auto again = all(list.size());
  tables::sort_indices_by_column(again, rows, column, descending);
  EXPECT_EQ(again, by_cells);
}

TEST(ColumnStore, SortMatchesTheCellsForEveryTypeAndDirection) {
  const Type types[] = {Type::string, Type::decimal, Type::float_, Type::scientific, Type::hex, Type::binary};
  unsigned seed = 1;
  for (const auto* cells : {&kIntegers, &kMixed, &kWide, &kPast53, &kRadix, &kRadixBig})
    for (Type type : types)
      for (bool descending : {false, true}) expect_same_sort(rows_of(*cells, 1500, seed++), type, descending);
}

TEST(ColumnStore, SortOfRowsCutIntoPartsMatchesTheCells) {
  // Enough rows for several parts and several sorted runs to merge.
  expect_same_sort(rows_of(kIntegers, 140'000, 7), Type::decimal, false);
  expect_same_sort(rows_of(kMixed, 140'000, 8), Type::float_, true);
  expect_same_sort(rows_of(kRadix, 140'000, 9), Type::hex, true);
  // Texts of a column too varied to be coded, among repeated ones.
  auto varied = rows_of(kMixed, 140'000, 10);
  for (std::size_t i = 0; i < varied.size(); i += 2) varied[i].captures[1] = std::to_string(i % 90'001) + "\xff";
  expect_same_sort(varied, Type::string, false);
  expect_same_sort(varied, Type::decimal, true);
}

// Keys of a wide spread pack into fewer bits than they hold: numbers that
// share their packed key (doubles near 1 beside huge ones) are sorted again
// by their keys, also where such a stretch crosses the ranges of the cores;
// keys of a narrow spread pack whole.
TEST(ColumnStore, SortOfKeysThatShareTheirPackedKeyMatchesTheCells) {
  std::mt19937_64 rng(21);
  std::vector<std::string> near_one = {"-1e300", "1e300", "x", "", "nan"};
  for (int i = 0; i < 3000; ++i) near_one.push_back(fmt::format("{:.17g}", 1.0 + static_cast<double>(rng() % 100000) * 1e-15));
  std::vector<std::string> narrow = {"y"};
  for (int i = 0; i < 500; ++i) narrow.push_back(std::to_string(1000 + rng() % 3000));
  const tables::ScopedMinRangeRows small_parts(1000);
  unsigned seed = 40;
  for (const auto* cells : {&near_one, &narrow})
    for (Type type : {Type::decimal, Type::float_, Type::string})
      for (bool descending : {false, true}) expect_same_sort(rows_of(*cells, 60'000, seed++), type, descending);
}

TEST(ColumnStore, KeysAreExactOnlyWhereOneKeyOrdersThem) {
  const struct {
    const std::vector<std::string>* cells;
    Type type;
    bool exact;
  } cases[] = {{&kIntegers, Type::decimal, true}, {&kMixed, Type::decimal, true}, {&kWide, Type::decimal, false},
               {&kPast53, Type::decimal, false},  {&kPast53, Type::string, true}, {&kRadixBig, Type::hex, false},
               {&kRadixBig, Type::binary, true}};
  for (const auto& c : cases) {
    const m::NodeRows rows = m::NodeRows::of(rows_of(*c.cells, 300, 3));
    EXPECT_EQ(tables::sort_column(rows, m::TableColumnSpec{"V", "$1", c.type})->exact, c.exact);
  }
}

TEST(ColumnStore, ParallelSortOrdersByKeyThenPosition) {
  std::mt19937_64 rng(5);
  // Many ties, one key only, and keys at both ends of the range.
  for (const std::uint64_t spread : {std::uint64_t{1000}, std::uint64_t{1}, std::uint64_t{0}}) {
    std::vector<tables::KeyPosition> pairs(200'000);
    for (std::uint32_t i = 0; i < pairs.size(); ++i) {
      const std::uint64_t key = spread ? rng() % spread : (i % 2 ? ~std::uint64_t{0} : 0);
      pairs[i] = {key, static_cast<std::uint32_t>(pairs.size() - i)};
    }
    auto expected = pairs;
    std::sort(expected.begin(), expected.end());
    std::vector<std::uint64_t> want, got(pairs.size());
    for (const auto& p : expected) want.push_back(p.position);
    tables::parallel_sort_positions(pairs, got.data());
    EXPECT_EQ(got, want) << spread;
  }
}

// Packed words large enough for the radix passes: ties in ascending and in
// scrambled order, one key only, keys in the top bits, and buckets large
// enough to be spread again.
TEST(ColumnStore, PackedSortOrdersByKeyThenPositionWhateverTheInputOrder) {
  std::mt19937_64 rng(11);
  const struct {
    std::uint64_t spread;  // keys below it (0: every key the largest)
    bool scrambled;        // positions in no order
    std::size_t n;
  } cases[] = {{1u << 20, false, 300'000}, {17, false, 300'000}, {17, true, 300'000}, {1, true, 200'000},
               {0, true, 200'000},        {3, true, 70'000},    {1u << 31, true, 250'000},
               {1u << 31, false, 250'000}, {0, false, 100'000}};
  for (const auto& c : cases) {
    std::vector<std::uint64_t> packed(c.n);
    std::vector<std::uint32_t> positions(c.n);
    std::iota(positions.begin(), positions.end(), 0u);
    if (c.scrambled) std::shuffle(positions.begin(), positions.end(), rng);
    for (std::size_t i = 0; i < c.n; ++i) {
      const std::uint64_t key = c.spread ? rng() % c.spread : 0xFFFF'FFFFu;
      packed[i] = key << 32 | positions[i];
    }
    auto expected = packed;
    std::sort(expected.begin(), expected.end());
    std::vector<std::uint64_t> want, got(c.n);
    for (const auto w : expected) want.push_back(w & 0xFFFF'FFFFu);
    tables::parallel_sort_packed(packed, got.data());
    EXPECT_EQ(got, want) << c.spread << (c.scrambled ? " scrambled" : "");
  }
}

// Positions handed to the sort in no order come back with equal keys in
// ascending position, in both directions.
TEST(ColumnStore, SortOfPositionsInNoOrderMatchesTheCells) {
  std::mt19937_64 rng(12);
  const auto list = rows_of(kIntegers, 140'000, 13);
  const m::NodeRows rows = m::NodeRows::of(list);
  for (bool descending : {false, true}) {
    const m::TableColumnSpec column{"V", "$1", Type::decimal};
    auto by_cells = all(list.size());
    tables::sort_indices_by_column(by_cells, list, column, descending);
    auto scrambled = all(list.size());
    std::shuffle(scrambled.begin(), scrambled.end(), rng);
    tables::sort_indices_by_column(scrambled, rows, column, descending);
    EXPECT_EQ(scrambled, by_cells) << (descending ? "descending" : "ascending");
  }
}

// A table node of hostile texts in $1 and texts unique per row in $2.
m::RegexNode node_of(std::vector<m::ResultLine> rows) {
  auto node = tables_test::table_node(std::move(rows));
  node.tableConfig->columns = {{"V", "$1", Type::decimal}, {"U", "$2", std::nullopt}};
  return node;
}

std::vector<std::uint64_t> reference_filter(const std::vector<m::ResultLine>& rows,
                                            const std::vector<std::pair<std::size_t, std::vector<std::string>>>& by,
                                            const std::string& prefix_of_2 = "") {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < rows.size(); ++i) {
    bool ok = rows[i].captures[2].starts_with(prefix_of_2);
    for (const auto& [group, allowed] : by)
      ok = ok && std::find(allowed.begin(), allowed.end(), rows[i].captures[group]) != allowed.end();
    if (ok) out.push_back(i);
  }
  return out;
}

TEST(ColumnStore, ValueFiltersMatchTheCells) {
  const auto list = rows_of(kMixed, 140'000, 11);
  auto node = node_of(list);
  const std::vector<std::string> allowed = {"", "nan", "\xc3", "5", "1e400", "not there"};
  const std::vector<std::string> unique = {"r7", "r139999", "r70000", "x"};  // more texts than are coded
  auto& state = view_state(node);

  state.columnFilters = {{"V", allowed}};
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), reference_filter(list, {{1, allowed}}));
  state.columnFilters = {{"U", unique}};
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), reference_filter(list, {{2, unique}}));
  state.columnFilters = {{"V", allowed}, {"U", unique}};
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node),
            reference_filter(list, {{1, allowed}, {2, unique}}));
  state.columnFilters = {{"V", allowed}};
  state.columnPatternFilters = {{"U", m::ColumnPatternFilter{"^r1"}}};
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), reference_filter(list, {{1, allowed}}, "r1"));
  state.columnFilters = {{"V", {}}};
  EXPECT_TRUE(tables::compute_table_storage_indices_uncached(node).empty());
}

TEST(ColumnStore, FilterThenSortMatchesTheCells) {
  const auto list = rows_of(kIntegers, 3000, 12);
  auto node = node_of(list);
  const std::vector<std::string> allowed = {"5", " 5 ", "+5", "abc", "\xff\xfe", "-0", "0"};
  auto& state = view_state(node);
  state.columnFilters = {{"V", allowed}};
  state.sortColumn = "V";
  state.sortDescending = true;
  auto expected = reference_filter(list, {{1, allowed}});
  tables::sort_indices_by_column(expected, list, node.tableConfig->columns[0], true);
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), expected);
}

TEST(ColumnStore, NewRowsAreSortedAndFilteredByTheirOwnCells) {
  auto node = node_of(rows_of(kIntegers, 2000, 13));
  auto& state = view_state(node);
  state.sortColumn = "V";
  state.columnFilters = {{"V", {"5", "-3", "abc"}}};
  (void)tables::compute_table_storage_indices_uncached(node);
  const auto fresh = rows_of(kIntegers, 2000, 14);  // as many rows, other cells
  node.set_rows(fresh);
  auto expected = reference_filter(fresh, {{1, {"5", "-3", "abc"}}});
  tables::sort_indices_by_column(expected, fresh, node.tableConfig->columns[0], false);
  EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), expected);
}

// Several masks at once, on row counts at and around the 64 rows of a
// word of the kept set, cut into as many parts as there are words.
TEST(ColumnStore, PositionsPassingKeepWhatEveryMaskAllows) {
  const tables::ScopedMinRangeRows small_parts(64);
  std::mt19937 rng(20);
  for (std::uint64_t n : {0, 1, 63, 64, 65, 127, 128, 1000, 64 * 40 + 1}) {
    tables::TextColumn a, b;
    for (auto* c : {&a, &b}) {
      c->rows = n;
      c->coded = true;
      for (std::uint64_t i = 0; i < n; ++i) c->codes.push_back(static_cast<std::uint32_t>(rng() % 5));
    }
    // Flags other than 1 allow too; the second mask allows all but code 2.
    const std::vector<tables::CodeMask> masks = {{&a, {0, 7, 1, 0, 255}}, {&b, {1, 1, 0, 1, 1}}};
    std::vector<std::uint64_t> expected;
    for (std::uint64_t i = 0; i < n; ++i)
      if (masks[0].allowed[a.codes[i]] && masks[1].allowed[b.codes[i]]) expected.push_back(i);
    EXPECT_EQ(tables::positions_passing(masks, n), expected) << n;
    EXPECT_EQ(tables::positions_passing({masks[0]}, n).size(),
              static_cast<std::size_t>(std::count_if(a.codes.begin(), a.codes.end(),
                                                     [](std::uint32_t c) { return c == 1 || c == 2 || c == 4; })))
        << n;
  }
}

// The distinct texts as the walk over the rows finds them: the first
// eleven met, the smallest five of them shown once there are eleven.
tables::ColumnFilterDistinctSnapshot reference_distinct(const std::vector<m::ResultLine>& rows, std::size_t group) {
  std::set<std::string> seen;
  for (const auto& r : rows) {
    seen.insert(r.captures[group]);
    if (seen.size() == 11) break;
  }
  tables::ColumnFilterDistinctSnapshot out;
  out.highCardinality = seen.size() == 11;
  for (const auto& v : seen) {
    if (out.highCardinality && out.values.size() == 5) break;
    out.values.push_back(v);
  }
  return out;
}

TEST(ColumnStore, DistinctValuesMatchTheWalkOverTheRows) {
  // Few texts in the first rows and many later, so that the first eleven
  // met are not the eleven smallest.
  auto list = rows_of({"m", "n", "\xff"}, 10'000, 15);
  for (const auto& extra : rows_of(kMixed, 20'000, 16)) list.push_back(extra);
  auto few = rows_of({"GET", "POST", "", "\xc3\x84"}, 20'000, 17);
  // One text in the first rows, then more texts than are coded.
  auto unique = rows_of({"z"}, 80'000, 18);
  for (std::size_t i = 5000; i < unique.size(); ++i) unique[i].captures[1] = std::to_string(80'000 - i);
  for (const auto* rows : {&list, &few, &unique}) {
    auto node = node_of(*rows);
    for (const auto& [header, group] : {std::pair{"V", 1}, std::pair{"U", 2}}) {
      const auto got = tables::table_column_distinct_for_filter_ui(node, header);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, reference_distinct(*rows, static_cast<std::size_t>(group))) << header;
    }
  }
}

TEST(ColumnStore, TextColumnCodesInOrderOfFirstAppearance) {
  const auto list = rows_of({"b", "a", "", "\xff", "a"}, 200, 19);
  const m::NodeRows rows = m::NodeRows::of(list);
  const auto column = tables::text_column(rows, "$1");
  ASSERT_TRUE(column->coded);
  std::vector<std::string> first_seen;
  for (const auto& r : list)
    if (std::find(first_seen.begin(), first_seen.end(), r.captures[1]) == first_seen.end())
      first_seen.push_back(r.captures[1]);
  EXPECT_EQ(column->texts, first_seen);
  for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(column->texts[column->codes[i]], list[i].captures[1]);
  EXPECT_EQ(column->code_of("absent"), std::nullopt);
}

}  // namespace
