// The cell rule: which text of a row a capture reference shows.
#include <gtest/gtest.h>

#include "regex_analysis/tables/table_cell.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;

namespace {

m::TableColumnSpec col(std::string ref) { return m::TableColumnSpec{"h", std::move(ref), std::nullopt}; }

TEST(TableCell, NumberedCapturesOnRowsWithoutScopedCaptures) {
  m::ResultLine row;
  row.displayText = "the line";
  row.captures = {"", "a", "b"};
  const struct {
    const char* ref;
    const char* cell;
  } cases[] = {
      {"$2", "b"},      {"$3", ""},         {"$0", "the line"}, {"", "the line"},
      {"+1", "a"},      {"-1", "the line"}, {"2.name", "b"},    {"name", "the line"},
      {"  $$2 ", "b"},  {"[a, b]", "the line"},                 {"1.", "a"},
      {"99999999999999999999", "the line"},  // beyond 64 bits: not a number
  };
  for (const auto& c : cases) EXPECT_EQ(tables::table_cell_display_value(row, col(c.ref)), c.cell) << c.ref;
}

TEST(TableCell, ScopedCapturesComeFirst) {
  m::ResultLine row;
  row.displayText = "the line";
  row.captures = {"", "one", "two"};
  row.scopedCaptures = {{"a", ""}, {"b", "x"}, {"2", "scoped two"}};
  const struct {
    const char* ref;
    const char* cell;
  } cases[] = {
      {"[a, $b]", "x"},  // first non-empty of the list
      {"[a]", ""},
      {"[ c , $$b ]", "x"},
      {"a", ""},         // a key, even when empty
      {"c", ""},         // not a key, not a number
      {"", ""},
      {"2", "scoped two"},
      {"1", "one"},
      {"0", "the line"},
      {" $$b ", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(tables::table_cell_display_value(row, col(c.ref)), c.cell) << c.ref;
}

}  // namespace
