// Distinct values for the filter menu, the text searches and the rows a
// child takes from its parent, for rows in memory and spilled rows.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "spill_fixture.hpp"
#include "regex_analysis/tables/table_queries.hpp"

namespace fs = std::filesystem;
namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using spill_test::TempDir;
using tables_test::row;
using tables_test::spill;
using tables_test::table_node;
using tables_test::view_state;
using Order = std::vector<std::uint64_t>;
using Values = std::vector<std::string>;

namespace {

// Each row gets the same second capture, so the distinct values of the first column are the one
// thing that differs between cases.
std::vector<m::ResultLine> rows_named(const std::vector<std::string>& names) {
  std::vector<m::ResultLine> out;
  for (const auto& n : names) out.push_back(row(n, "1"));
  return out;
}


// Ten distinct values still count as low cardinality and come back complete; the eleventh turns
// the flag on and cuts the answer to five. In the third case the eleventh distinct name read is
// "a", so reading ends there and the "0" behind it is never seen; otherwise it would sort to the
// front of the five values. The fourth case pins byte order, with the empty text first and "B"
// before "a".
TEST(DistinctValues, CardinalityCases) {
  const struct {
    std::vector<std::string> names;
    bool high;
    Values values;
  } cases[] = {
      {{"j", "a", "b", "c", "d", "e", "f", "g", "h", "i", "a", "j"}, false,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {{"j", "a", "b", "c", "d", "e", "f", "g", "h", "i", "a", "k"}, true, {"a", "b", "c", "d", "e"}},
      {{"k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "0"}, true, {"a", "b", "c", "d", "e"}},
      {{"", "B", "a", ""}, false, {"", "B", "a"}},
      {{}, false, {}},
  };
  for (const auto& c : cases) {
    auto node = table_node(rows_named(c.names));
    // Were this filter applied, no row would be left and the lists below would come out empty.
    view_state(node).columnFilters["Name"] = {"nothing passes"};  // filters are ignored
    auto r = tables::table_column_distinct_for_filter_ui(node, "Name");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->highCardinality, c.high);
    EXPECT_EQ(r->values, c.values);
  }
  const tables::ColumnFilterDistinctSnapshot snap{true, {"a", "b"}};
  EXPECT_EQ(tables::to_json(snap).dump(), R"({"highCardinality":true,"values":["a","b"]})");
}

TEST(DistinctValues, ErrorsAndSpilledRows) {
  auto node = table_node(rows_named({"a"}));
  // A range column expands into numbered keys such as ev1_t, but the lookup goes by the header of
  // a configured column, so such a key is unknown. The match is also case-sensitive: "name" does
  // not find "Name".
  node.tableConfig->columns.push_back({"[T]", "[ev1_t .. ev3_t]", std::nullopt});
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(node, "ev1_t").error(), "Unknown column 'ev1_t'");
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(node, "name").error(), "Unknown column 'name'");
  auto no_config = node;
  no_config.tableConfig.reset();
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(no_config, "Name").error(), "Node has no table configuration");
  // Both nodes go to the text view to pin the order of the checks: the view is tested before the
  // configuration, so a node that fails both reports the view.
  node.resultView = m::NodeResultView::text;
  no_config.resultView = m::NodeResultView::text;
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(node, "Name").error(), "Node is not in table result view");
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(no_config, "Name").error(), "Node is not in table result view");

  TempDir dir;
  auto spilled = table_node(rows_named({"y", "x", "y"}));
  spill(spilled, dir);
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(spilled, "Name")->values, (Values{"x", "y"}));
  // Eleven distinct texts end the read of a spilled file, as in memory.
  auto many = table_node(rows_named({"k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "0"}));
  TempDir many_dir;
  spill(many, many_dir);
  const auto high = tables::table_column_distinct_for_filter_ui(many, "Name");
  ASSERT_TRUE(high.has_value()) << high.error();
  EXPECT_TRUE(high->highCardinality);
  // The missing "0" shows that the read ended at "a", the eleventh distinct name, before it
  // reached the last record.
  EXPECT_EQ(high->values, (Values{"a", "b", "c", "d", "e"}));
  // An unreadable rows file is the store's error, not an empty list.
  spilled.spill->rows_file = dir.path() / "gone.jsonl";
  EXPECT_EQ(tables::table_column_distinct_for_filter_ui(spilled, "Name").error(),
            "Cannot open " + (dir.path() / "gone.jsonl").string() + ": No such file or directory (os error 2)");
}

// The last argument switches case folding on. With it "ÄB" finds both "Äb one" and "äb three";
// without it "äb" finds just the row spelled that way. An empty search text matches nothing rather
// than every row, and a node in the table view gives no positions here because its cells have a
// search of their own.
TEST(TextSearch, TextViewSearchesDisplayTexts) {
  auto node = table_node({row("a", "1", "Äb one"), row("b", "2", "two"), row("c", "3", "äb three")});
  node.resultView = m::NodeResultView::text;
  EXPECT_EQ(tables::result_text_search_line_indices(node, "ÄB", true), (Order{0, 2}));
  EXPECT_EQ(tables::result_text_search_line_indices(node, "äb", false), (Order{2}));
  EXPECT_EQ(tables::result_text_search_line_indices(node, "", true), Order{});
  node.resultView = m::NodeResultView::table;
  EXPECT_EQ(tables::result_text_search_line_indices(node, "two", false), Order{});

  TempDir dir;
  auto spilled = table_node({row("a", "1", "x1"), row("b", "2", "y"), row("c", "3", "x3")});
  spilled.resultView = m::NodeResultView::text;
  spill(spilled, dir);
  EXPECT_EQ(tables::result_text_search_line_indices(spilled, "x", false), (Order{0, 2}));
  // Position 0 shows row 2 ("x3"), position 1 row 1 ("y"), and position 3 row 0 ("x1"). Entry 7 is
  // past the three rows but still uses up position 2, so the second hit is 3 and not 2.
  spilled.spill->view_order = Order{2, 1, 7, 0};  // view positions; entries past the rows skipped
  EXPECT_EQ(tables::result_text_search_line_indices(spilled, "x", false), (Order{0, 3}));
}

TEST(TextSearch, TextViewOverUnreadableSpillAnswersTheStoresError) {
  TempDir dir;
  auto spilled = table_node({row("a", "1", "x1"), row("b", "2", "y"), row("c", "3", "x3")});
  spilled.resultView = m::NodeResultView::text;
  spill(spilled, dir);
  const auto rows = spilled.spill->rows_file;
  // Rows cut inside the second record: the read fails as every other
  // reader's does, naming the broken line.
  std::string text;
  // Reads the first record without its line break; its length is needed to place the cut.
  std::getline(std::ifstream(rows), text);
  fs::resize_file(rows, text.size() + 1 + 5);
  auto cut = tables::result_text_search_line_indices(spilled, "x", false);
  ASSERT_FALSE(cut.has_value()) << "found " << cut->size() << " rows";
  EXPECT_TRUE(cut.error().starts_with("JSON parse (line 1): ")) << cut.error();
  // Removed rows: the store's text for a missing file, not an empty list.
  fs::remove(rows);
  auto gone = tables::result_text_search_line_indices(spilled, "x", false);
  ASSERT_FALSE(gone.has_value()) << "found " << gone->size() << " rows";
  EXPECT_EQ(gone.error(), "Cannot open " + rows.string() + ": No such file or directory (os error 2)");
  // Nothing to search reads nothing, so still answers no positions.
  EXPECT_EQ(tables::result_text_search_line_indices(spilled, "", false), Order{});
}

TEST(TextSearch, TableViewSearchesCellsInViewPositions) {
  auto node = table_node({row("amy", "10"), row("bob", "9"), row("AMY", "1"), row("cat", "7")});
  view_state(node).sortColumn = "Num";
  view_state(node).sortDescending = true;  // view: 0 (10), 1 (9), 3 (7), 2 (1)
  // Answers are positions in the sorted view, not row indices: "AMY" is row 2 but stands last, at
  // position 3.
  EXPECT_EQ(tables::table_view_text_search_row_indices(node, "amy", true), (Order{0, 3}));
  EXPECT_EQ(tables::table_view_text_search_row_indices(node, "7", false), (Order{2}));
  EXPECT_EQ(tables::table_view_text_search_row_indices(node, "amy 10", false), Order{});  // cells, not the line
  EXPECT_EQ(tables::table_view_text_search_row_indices(node, "", false), Order{});
  // The filter leaves bob (9) and AMY (1) in descending order, so the hit moves from position 3 to
  // 1.
  view_state(node).columnFilters["Name"] = {"bob", "AMY"};
  EXPECT_EQ(tables::table_view_text_search_row_indices(node, "AMY", false), (Order{1}));

  TempDir dir;
  auto spilled = table_node({row("amy", "10"), row("bob", "9")});
  spill(spilled, dir);
  EXPECT_EQ(tables::table_view_text_search_row_indices(spilled, "bob", false), (Order{1}));
  EXPECT_EQ(tables::table_view_text_search_row_indices(spilled, "", false), Order{});
  spilled.spill->view_order = Order{1, 5, 0};  // view positions; entries past the rows skipped
  // "amy" is row 0, which the order puts in its third entry. The invalid 5 before it keeps its
  // place in the count.
  EXPECT_EQ(tables::table_view_text_search_row_indices(spilled, "amy", false), (Order{2}));
  const auto good = spilled.spill->rows_file;
  spilled.spill->rows_file = dir.path() / "gone.jsonl";
  EXPECT_EQ(tables::table_view_text_search_row_indices(spilled, "bob", false).error(),
            "Cannot open " + (dir.path() / "gone.jsonl").string() + ": No such file or directory (os error 2)");
  // The readable path is put back so that the missing configuration is the one condition under
  // test. Without columns there are no cells to search, which gives an empty answer and not an
  // error.
  spilled.spill->rows_file = good;
  spilled.tableConfig.reset();
  EXPECT_EQ(tables::table_view_text_search_row_indices(spilled, "bob", false), Order{});
}

// Reduces rows to their first numbered capture so that order and selection can be compared at
// once. Each row must have at least two captures, because the index is unchecked.
std::vector<std::string> names_of(const std::vector<m::ResultLine>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.captures[1]);
  return out;
}

// The child's rows depend on where the parent keeps them and on its view. A table in memory passes
// on its filtered and sorted view, a text view or a spilled node passes on all rows in stored
// order, and a conversation-history node prefers its file.
TEST(ParentResults, WhatAChildSees) {
  // A filtered, sorted table: only the kept rows, in sorted order.
  auto table = table_node({row("amy", "10"), row("bob", "9"), row("cat", "1"), row("dan", "5")});
  view_state(table).sortColumn = "Num";
  view_state(table).columnFilters["Name"] = {"amy", "cat", "dan"};
  // The order is numeric: 1, 5, 10. Sorted as text, "10" would come before "5" and amy before dan.
  EXPECT_EQ(names_of(tables::parent_results_for_child_search(table)), (Values{"cat", "dan", "amy"}));

  // The copy still carries the sort and the filter, so getting all four rows in stored order shows
  // that the text view disregards both.
  auto text = table;
  text.resultView = m::NodeResultView::text;
  EXPECT_EQ(names_of(tables::parent_results_for_child_search(text)), (Values{"amy", "bob", "cat", "dan"}));

  // Spilled: every row in file order, whatever the handle's order.
  TempDir dir;
  auto spilled = table;
  spill(spilled, dir);
  spilled.spill->view_order = Order{3, 2};
  EXPECT_EQ(names_of(tables::parent_results_for_child_search(spilled)), (Values{"amy", "bob", "cat", "dan"}));
  spilled.spill->rows_file = dir.path() / "missing.jsonl";
  // This function returns a plain list with no room for an error, so an unreadable file looks like
  // a parent without rows, unlike in the searches above.
  EXPECT_TRUE(tables::parent_results_for_child_search(spilled).empty());

  // A conversation-history node: its history file, or its rows without one.
  auto history = table_node({row("in memory", "1")});
  history.nodeKind = m::NodeKind::llmHistory;
  EXPECT_EQ(names_of(tables::parent_results_for_child_search(history)), (Values{"in memory"}));
  // Points at the rows file that the spill above wrote. Once a path is set the file wins over the
  // rows in memory, and if it cannot be read, as in the last check, there is no fallback to "in
  // memory".
  history.llmHistoryPath = (dir.path() / "tv_n.jsonl").string();
  EXPECT_EQ(names_of(tables::parent_results_for_child_search(history)), (Values{"amy", "bob", "cat", "dan"}));
  history.llmHistoryPath = (dir.path() / "no-history.jsonl").string();
  EXPECT_TRUE(tables::parent_results_for_child_search(history).empty());
}

// Lowercasing has to see the whole text and may change its length. The first sigma of "ΣΑΣ."
// becomes σ and the last ς, and "İ" grows from two UTF-8 bytes to three, so offsets into the
// lowered text need not fit the original.
TEST(UnicodeLowercase, WholeTexts) {
  EXPECT_EQ(tables::unicode_lowercase("ÄB Çé ΣΑ"), "äb çé σα");
  EXPECT_EQ(tables::unicode_lowercase("ΟΔΟΣ ΣΑΣ."), "οδος σας.");  // final sigma at word ends
  EXPECT_EQ(tables::unicode_lowercase("İ"), "i\u0307");
  EXPECT_EQ(tables::unicode_lowercase("plain"), "plain");
}

}  // namespace
