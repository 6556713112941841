// The keys of a sorted column: the builder's keys order every pair of cells
// as the full comparison of their typed keys does, whatever parts hand the
// cells over, and a spilled node's rows get the keys the same rows have in
// memory, on tables of hostile cells.
#include <gtest/gtest.h>

#include <random>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/sort_column.hpp"
#include "regex_analysis/tables/sort_keys.hpp"
#include "regex_analysis/tables/spilled_sort_column.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using spill_test::TempDir;
using Type = m::ColumnSortType;

namespace {

constexpr Type kTypes[] = {Type::string, Type::decimal, Type::float_, Type::scientific, Type::hex, Type::binary};

// Cells that sort as numbers of each type, as texts, or tie.
const std::vector<std::string> kHostile = {
    "",    " ",    "abc",  "NaN",  "nan",  "inf",   "-inf", "Infinity", "1e400", "-1e300", "2.5e-310", "0",
    "-0",  "-0.0", "+5",   " 5 ",  "5",    "5.0",   "5.",   ".5",       "1E5",   "1e5",    "12abc",    "-",
    "0x1F", "-0x1f", "&hFF", "0b101", "-0b1", "1_0", "ff",  "9007199254740992", "-9007199254740992",
    "\xc3\x84", "日本", "a\"b", "tab\there", "\\", "\x01", "abc"};

// Integers at the ends of 64 bits, with no float beside them.
const std::vector<std::string> kWide = {"9223372036854775807", "-9223372036854775808", "9223372036854775806",
                                        "0x7FFFFFFFFFFFFFFF", "-0b1", "0", "-1", "x", ""};

// Integers that no 64-bit key holds, or that a double does not hold beside
// floats: only the full comparison orders them.
const std::vector<std::vector<std::string>> kInexact = {
    {"99999999999999999999", "1", "x"},
    {"-99999999999999999999", "2", ""},
    {"9007199254740993", "1.5", "y"},
};

// The cells through a builder whose parts are cut at `cuts` (those within
// the cells), each part's cells handed over on its own, in turn.
tables::SortColumn built(const std::vector<std::string>& cells, Type type, const std::vector<std::uint64_t>& cuts,
                         std::size_t max_part_texts = SIZE_MAX) {
  std::vector<tables::RowRange> ranges;
  std::uint64_t from = 0;
  for (std::uint64_t to : cuts)
    if (to > from && to < cells.size()) ranges.push_back({from, from = to});
  ranges.push_back({from, cells.size()});
  tables::SortColumnBuilder builder(cells.size(), ranges.size(), type, max_part_texts);
  for (std::size_t k = 0; k < ranges.size(); ++k)
    for (std::uint64_t i = ranges[k].from; i < ranges[k].to && builder.taking(k); ++i) builder.add(k, i, cells[i]);
  return builder.finish(ranges);
}

std::vector<m::ResultLine> rows_of(const std::vector<std::string>& cells) {
  std::vector<m::ResultLine> rows(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    rows[i].lineNumber = i;
    rows[i].displayText = "row " + std::to_string(i);
    rows[i].captures = {"", cells[i]};
  }
  return rows;
}

}  // namespace

TEST(SortColumnBuilder, KeysOrderEveryPairAsTheirTypedKeys) {
  std::vector<std::string> hostile_cells = kHostile;
  // Texts that are not UTF-8 order by their bytes.
  for (const char* bad : {"\xff", "\xc3", "\xff\xfe", "a\x80"}) hostile_cells.push_back(bad);
  const std::vector<std::string>& hostile = hostile_cells;
  for (const auto* set : {&hostile, &kWide})
    for (Type type : kTypes) {
      const auto& cells = *set;
      const std::string what = "type " + std::to_string(static_cast<int>(type)) + ", cells from " + cells[0];
      const auto whole = built(cells, type, {});
      // Parts of any cut give the same keys: texts rank among all parts'
      // texts, and a float in one part turns every part's integers to floats.
      for (const std::vector<std::uint64_t>& cuts : std::vector<std::vector<std::uint64_t>>{{1}, {3, 4, 6}, {8}, {14, 17}}) {
        const auto parted = built(cells, type, cuts);
        EXPECT_EQ(parted.exact, whole.exact) << what;
        EXPECT_EQ(parted.keys, whole.keys) << what << ", first cut " << cuts[0];
        EXPECT_EQ(parted.is_text, whole.is_text) << what;
      }
      // Read as hexadecimal, the long decimal cells are integers past 64 bits.
      EXPECT_EQ(whole.exact, type != Type::hex) << what;
      if (!whole.exact) continue;
      ASSERT_EQ(whole.keys.size(), cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = 0; j < cells.size(); ++j) {
          const auto want = tables::compare_sort_keys(tables::cell_sort_key(cells[i], type),
                                                      tables::cell_sort_key(cells[j], type), false);
          const auto got = std::pair(whole.is_text[i], whole.keys[i]) <=> std::pair(whole.is_text[j], whole.keys[j]);
          EXPECT_EQ(got == 0, want == 0) << what << ": " << cells[i] << " / " << cells[j];
          EXPECT_EQ(got < 0, want < 0) << what << ": " << cells[i] << " / " << cells[j];
        }
    }
}

TEST(SortColumnBuilder, KeysThatCannotBeExactAreLeftToTheCells) {
  for (const auto& cells : kInexact)
    for (const std::vector<std::uint64_t>& cuts : std::vector<std::vector<std::uint64_t>>{{}, {1}, {2}}) {
      const auto column = built(cells, Type::decimal, cuts);
      EXPECT_FALSE(column.exact) << cells[0];
      EXPECT_TRUE(column.keys.empty());
      EXPECT_TRUE(column.is_text.empty());
    }
  // More distinct texts in a part than it may hold.
  EXPECT_TRUE(built({"a", "b", "a", "1"}, Type::decimal, {2}, 2).exact);
  EXPECT_FALSE(built({"a", "b", "c", "1"}, Type::decimal, {}, 2).exact);
}

TEST(SortColumn, SpilledRowsGetTheKeysOfTheRowsInMemory) {
  tables::ScopedMinRangeRows small(64);
  std::vector<std::vector<std::string>> sets = {kHostile, kWide};
  sets.insert(sets.end(), kInexact.begin(), kInexact.end());
  unsigned seed = 11;
  for (const auto& set : sets)
    for (Type type : kTypes) {
      // Enough rows for several parts, each cell many times (ties).
      std::mt19937 rng(seed++);
      std::vector<std::string> cells(1500);
      for (auto& c : cells) c = set[rng() % set.size()];
      const auto rows = rows_of(cells);
      const m::TableColumnSpec column{"V", "$1", type};

      auto node = m::RegexNode::make("node_1", "root");
      node.set_rows(rows);
      const auto memory = tables::sort_column(node.rows(), column);

      TempDir dir;
      dr::LaunchLocks locks;
      auto written = dr::write_results(rows, dir.path() / "s.jsonl", dir.path() / "s.jsonl.idx", locks);
      ASSERT_TRUE(written.has_value()) << written.error();
      auto spilled = tables::spilled_sort_column(written->handle, column);
      ASSERT_TRUE(spilled.has_value()) << spilled.error();
      ASSERT_TRUE(*spilled);
      const tables::SortColumn& keys = (*spilled)->keys;
      EXPECT_TRUE((*spilled)->canonical);
      EXPECT_EQ(keys.rows, memory->rows);
      EXPECT_EQ(keys.exact, memory->exact) << "type " << static_cast<int>(type) << ", cells from " << set[0];
      EXPECT_EQ(keys.keys, memory->keys) << "type " << static_cast<int>(type) << ", cells from " << set[0];
      EXPECT_EQ(keys.is_text, memory->is_text) << "type " << static_cast<int>(type) << ", cells from " << set[0];
      // The in-memory string column comes from the text codes: the same keys.
      if (type == Type::string) {
        EXPECT_EQ(built(cells, type, {}).keys, memory->keys);
      }
    }
}
