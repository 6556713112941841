// Counts and pages of a node's rows: table filters and sort for rows in
// memory, the spill files for rows on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
namespace fs = std::filesystem;

namespace {

// Group 1 cycles through 0, 1, 2 so that filters and sorts meet repeated values. Group 0 and the
// original text stay empty, which the spill test relies on.
std::vector<m::ResultLine> numbered_rows(int n) {
  std::vector<m::ResultLine> rows(n);
  for (int i = 0; i < n; ++i) {
    rows[i].lineNumber = i;
    rows[i].displayText = "row " + std::to_string(i);
    rows[i].captures = {"", std::to_string(i % 3)};
  }
  return rows;
}

TEST(NodeResults, TableViewCountsAndPagesTheFilteredSortedRows) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  auto& n = *t.node(a);
  n.set_rows(numbered_rows(6));  // captures 0 1 2 0 1 2
  m::TableViewState vs;
  // The filter matches the column's value, here group 1 through "$1", and keeps rows 1, 2, 4 and 5
  // of the six.
  vs.columnFilters["C"] = {"1", "2"};
  vs.sortColumn = "C";
  vs.sortDescending = true;
  n.tableConfig = m::TableConfig{"T", {{"C", "$1", m::ColumnSortType::decimal}}, vs, false};
  EXPECT_EQ(*regex_analysis::tables::get_result_count(t, a), 6u) << "text view shows every row";
  n.resultView = m::NodeResultView::table;
  EXPECT_EQ(*regex_analysis::tables::get_result_count(t, a), 4u);
  EXPECT_EQ(tables::tree_node_view(n).resultCount, 4u);
  // Start 1 and count 2 apply after filter and sort: of the order 2, 5, 1, 4 the page skips row 2
  // and holds rows 5 and 1. Equal values keep their row order.
  auto page = regex_analysis::tables::get_node_results(t, a, 1, 2);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].lineNumber, 5u);  // 2s first (rows 2, 5), then 1s (rows 1, 4)
  EXPECT_EQ((*page)[1].lineNumber, 1u);
}

TEST(NodeResults, SpilledRowsArePagedFromDisk) {
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("model_spill_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  regex_analysis::spill::LaunchLocks locks;
  auto written = regex_analysis::spill::write_results(numbered_rows(5), dir / "r.jsonl", dir / "r.idx", locks);
  ASSERT_TRUE(written) << written.error();
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  // Only the spill handle is set and no rows are put in memory, so the count and pages below must
  // come from it.
  t.node(a)->spill = written->handle;
  EXPECT_EQ(*regex_analysis::tables::get_result_count(t, a), 5u);
  EXPECT_TRUE(tables::tree_node_view(*t.node(a)).resultsOnDisk);
  // Ten rows are asked for from row 3 of five, which gives a short page of two and no error.
  auto page = regex_analysis::tables::get_node_results(t, a, 3, 10);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].displayText, "row 3");
  // The rows were written without original text or group 0, and both read back as the display
  // text.
  EXPECT_EQ((*page)[0].originalText, "row 3");
  EXPECT_EQ((*page)[1].captures[0], "row 4");
  // With the index gone a page read must return an error, even though the rows file is still
  // there.
  fs::remove(dir / "r.idx");
  auto broken = regex_analysis::tables::get_node_results(t, a, 0, 1);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Cannot open index ")) << broken.error();
  fs::remove_all(dir);
}

}  // namespace
