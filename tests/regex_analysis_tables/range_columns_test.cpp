// Range specs, header templates and the expansion of range columns.
#include <gtest/gtest.h>

#include "regex_analysis/tables/range_columns.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using Parts = std::vector<std::pair<std::string, std::string>>;

namespace {

// Gives each key the same value "v", so rows in these tests differ only in which scoped captures
// they hold.
m::ResultLine row_with_keys(std::initializer_list<const char*> keys) {
  m::ResultLine r;
  for (const char* k : keys) r.scopedCaptures.emplace(std::string(k), std::string("v"));
  return r;
}

// Keeps the order of the expanded columns, so comparing the result checks sequence and count as
// well as names.
std::vector<std::string> refs(const tables::ExpandedColumns& cols) {
  std::vector<std::string> out;
  for (const auto& c : cols) out.push_back(c.captureRef);
  return out;
}

TEST(RangeSpec, ParsesPartsAndLevels) {
  // The first level comes from the first left part and the last level from the first right part:
  // "[a1; ;noDigits .. a3; a9]" gives 1 to 3, not 9. A blank part is dropped, and one without
  // digits is kept whole with an empty suffix. With no ASCII digits on the right, the last level
  // falls back to the first, as "[a2 .. ]" gives 2 to 2.
  const struct {
    const char* text;
    std::optional<tables::RangeSpec> spec;
  } cases[] = {
      {"[ev1_time; ev1_name .. ev8_time]", tables::RangeSpec{Parts{{"ev", "_time"}, {"ev", "_name"}}, 1, 8}},
      {"  [a1 .. b]  ", tables::RangeSpec{Parts{{"a", ""}}, 1, 1}},  // right side without digits
      {"[a2 .. ]", tables::RangeSpec{Parts{{"a", ""}}, 2, 2}},
      {"[a1; ;noDigits .. a3; a9]", tables::RangeSpec{Parts{{"a", ""}, {"noDigits", ""}}, 1, 3}},
      {"[x .. y]", std::nullopt},      // no digits on the left
      {"[a1 b]", std::nullopt},        // no separator
      {"[a1..a3]", std::nullopt},      // the separator needs its spaces
      {"a1 .. a3", std::nullopt},      // no brackets
      {"[ .. a3]", std::nullopt},      // no left part
      {"[a99999999999999999999 .. a3]", std::nullopt},  // first level beyond 64 bits
      {"[ev\u0661 .. ev3]", std::nullopt},  // a digit run, but not ASCII digits
      {"[ev1 .. ev\u0663]", tables::RangeSpec{Parts{{"ev", ""}}, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::parse_range_spec(c.text), c.spec) << c.text;
}

TEST(HeaderTemplate, NamesBeforeTheSeparator) {
  using Names = std::optional<std::vector<std::string>>;
  // Only the names left of the separator count, and the separator may be absent, as the next case
  // shows.
  EXPECT_EQ(tables::parse_header_template("[Time;Name .. ]"), (Names{{"Time", "Name"}}));
  EXPECT_EQ(tables::parse_header_template(" [Time; Name] "), (Names{{"Time", "Name"}}));
  EXPECT_EQ(tables::parse_header_template("[ ; ]"), std::nullopt);
  EXPECT_EQ(tables::parse_header_template("Time"), std::nullopt);
}

TEST(ExpandColumns, LevelsFollowTheRows) {
  // The deepest row stands between shallower ones and an empty one leads, so a level count taken
  // from just the first or last row would give wrong columns.
  const std::vector<m::ResultLine> rows = {
      m::ResultLine{}, row_with_keys({"ev1_t"}), row_with_keys({"ev1_t", "ev2_t", "ev3_t"}),
      row_with_keys({"ev1_t", "ev2_t"})};
  // An empty row list means there is nothing to measure, so the stated levels are all produced;
  // rows that lack the first level produce none. One part's key is enough to keep a level: ev1_n
  // and ev2_t together yield both parts at levels 1 and 2.
  const struct {
    const char* spec;
    std::vector<m::ResultLine> rows;
    std::vector<std::string> refs;
  } cases[] = {
      {"[ev1_t .. ev9_t]", {row_with_keys({"ev1_t", "ev2_t"})}, {"ev1_t", "ev2_t"}},
      {"[ev2_t .. ev5_t]", rows, {"ev2_t", "ev3_t"}},
      {"[ev5_t .. ev9_t]", rows, {}},
      {"[ev1_t .. ev2_t]", rows, {"ev1_t", "ev2_t"}},  // stops at the stated last level
      {"[ev1_t .. ev9_t]", {row_with_keys({"ev2_t", "ev3_t"})}, {}},  // levels must start at 1
      {"[ev1_t .. ev9_t]", {}, {"ev1_t", "ev2_t", "ev3_t", "ev4_t", "ev5_t", "ev6_t", "ev7_t",
                                "ev8_t", "ev9_t"}},
      {"[ev1_t; ev1_n .. ev9_t]", {row_with_keys({"ev1_n", "ev2_t"})}, {"ev1_t", "ev1_n", "ev2_t", "ev2_n"}},
  };
  for (const auto& c : cases) {
    const std::vector<m::TableColumnSpec> cols = {{"H", c.spec, m::ColumnSortType::decimal}};
    const auto out = tables::expand_table_columns(cols, c.rows);
    // A range column makes a new list even when it expands to no columns.
    EXPECT_FALSE(out.is_input());
    EXPECT_EQ(refs(out), c.refs) << c.spec;
    for (const auto& col : out) EXPECT_EQ(col.sortType, m::ColumnSortType::decimal);
  }
}

TEST(ExpandColumns, NoRowsCapsTheLevelCount) {
  // The last level is the largest 64-bit value, so expanding every stated level would never finish
  // in practice.
  const std::vector<m::TableColumnSpec> cols = {{"H", "[a1 .. a18446744073709551615]", std::nullopt}};
  const auto out = tables::expand_table_columns(cols, {});
  ASSERT_EQ(out.size(), tables::kMaxRangeLevelsWithoutRows);
  EXPECT_EQ(out[0].captureRef, "a1");
  // Levels start at 1 here, so the last one kept has the same number as the cap.
  std::string last = "a";
  last += std::to_string(tables::kMaxRangeLevelsWithoutRows);
  EXPECT_EQ(out[out.size() - 1].captureRef, last);
  // The cap counts from the first level.
  const std::vector<m::TableColumnSpec> high = {{"H", "[a18446744073709551610 .. a18446744073709551615]", std::nullopt}};
  // Six levels fit under the cap, and the last is the 64-bit maximum, where a counter stepped once
  // more would wrap to 0.
  EXPECT_EQ(refs(tables::expand_table_columns(high, {})).back(), "a18446744073709551615");
}

TEST(ExpandColumns, HeadersTemplatesAndOrder) {
  // The "[Time]" template names only the first part, so the second part's columns take their
  // capture reference as header.
  const std::vector<m::TableColumnSpec> cols = {
      {"Line", "$1", std::nullopt},
      {"[Time]", "[ev1_time; ev1_name .. ev9_time]", std::nullopt},
      {"Broken", "[x .. y]", std::nullopt},  // a range column that parses to no range
      {"Last", "2", std::nullopt},
  };
  // Level 2 holds only ev2_name, yet ev2_time still gets its column; level 3 has no key, which
  // ends the range before the stated 9.
  const std::vector<m::ResultLine> rows = {row_with_keys({"ev1_time", "ev1_name", "ev2_name"})};
  const auto out = tables::expand_table_columns(cols, rows);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : out) got.emplace_back(c.header, c.captureRef);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Line", "$1"},           {"Time", "ev1_time"}, {"ev1_name", "ev1_name"},
      {"Time", "ev2_time"},     {"ev2_name", "ev2_name"}, {"Broken", "[x .. y]"},
      {"Last", "2"}};
  EXPECT_EQ(got, expected);
}

TEST(ExpandColumns, ListWithoutRangeColumnsIsTheSameList) {
  const std::vector<m::TableColumnSpec> cols = {{"A", "$1", std::nullopt},
                                                {"B", " [a1 .. a3]", std::nullopt}};  // leading space: no range column
  const auto out = tables::expand_table_columns(cols, {});
  EXPECT_TRUE(out.is_input());
  // The same address shows that the result refers to the caller's list rather than a copy, so that
  // list must outlive it.
  EXPECT_EQ(&out.columns(), &cols);
}

}  // namespace
