// The view order: filters, sort, the pass-through cases and the cache.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <thread>

#include "node_fixture.hpp"
#include "regex_analysis/tables/table_view_testing.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/node_results.hpp"
#include "regex_analysis/tables/view_rows.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using tables_test::row;
using tables_test::table_node;
using tables_test::view_state;
using Order = std::vector<std::uint64_t>;

namespace {

std::vector<m::ResultLine> five_rows() {
  return {row("bob", "10"), row("amy", "9"), row("cat", "1.5"), row("amy", "abc"), row("dan", "9")};
}

TEST(TableView, FiltersAndSort) {
  const struct {
    const char* what;
    std::function<void(m::TableViewState&)> set;
    Order expected;
  } cases[] = {
      {"no filters", [](auto&) {}, {0, 1, 2, 3, 4}},
      {"value filter", [](auto& s) { s.columnFilters["Name"] = {"amy", "dan"}; }, {1, 3, 4}},
      {"empty allowed list hides all", [](auto& s) { s.columnFilters["Name"] = {}; }, {}},
      {"empty list, unknown column: still hides all", [](auto& s) { s.columnFilters["Nope"] = {}; }, {}},
      {"empty list with a pattern entry has no effect",
       [](auto& s) {
         s.columnFilters["Name"] = {};
         s.columnPatternFilters["Name"] = {"  "};
       },
       {0, 1, 2, 3, 4}},
      {"value filter on an unknown column is ignored", [](auto& s) { s.columnFilters["Nope"] = {"x"}; }, {0, 1, 2, 3, 4}},
      {"pattern filter", [](auto& s) { s.columnPatternFilters["Name"] = {" ^[ab] "}; }, {0, 1, 3}},
      {"pattern that does not compile hides all", [](auto& s) { s.columnPatternFilters["Num"] = {"("}; }, {}},
      {"pattern of spaces is ignored", [](auto& s) { s.columnPatternFilters["Num"] = {"   "}; }, {0, 1, 2, 3, 4}},
      {"pattern on an unknown column is ignored", [](auto& s) { s.columnPatternFilters["Nope"] = {"("}; }, {0, 1, 2, 3, 4}},
      {"value and pattern filters together",
       [](auto& s) {
         s.columnFilters["Name"] = {"amy", "bob", "cat"};
         s.columnPatternFilters["Num"] = {"^\\d+$"};
       },
       {0, 1}},
      {"sort ascending, ties by storage position", [](auto& s) { s.sortColumn = "Num"; }, {2, 1, 4, 0, 3}},
      {"sort descending, ties still by storage position",
       [](auto& s) {
         s.sortColumn = "Num";
         s.sortDescending = true;
       },
       {0, 1, 4, 2, 3}},
      {"sort column naming no column keeps storage order", [](auto& s) { s.sortColumn = "Nope"; }, {0, 1, 2, 3, 4}},
      {"filter then sort",
       [](auto& s) {
         s.sortColumn = "Name";
         s.sortDescending = true;
         s.columnFilters["Num"] = {"9", "10"};
       },
       {4, 0, 1}},
  };
  for (const auto& c : cases) {
    auto node = table_node(five_rows());
    c.set(view_state(node));
    EXPECT_EQ(tables::compute_table_storage_indices(node), c.expected) << c.what;
    EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), c.expected) << c.what;
  }
}

TEST(TableView, PassThroughCases) {
  auto text_view = table_node(five_rows());
  view_state(text_view).columnFilters["Name"] = {};
  text_view.resultView = m::NodeResultView::text;
  EXPECT_EQ(tables::compute_table_storage_indices(text_view), (Order{0, 1, 2, 3, 4}));

  auto no_state = table_node(five_rows());
  EXPECT_EQ(tables::compute_table_storage_indices(no_state), (Order{0, 1, 2, 3, 4}));

  auto no_config = table_node(five_rows());
  no_config.tableConfig.reset();
  EXPECT_EQ(tables::compute_table_storage_indices(no_config), (Order{0, 1, 2, 3, 4}));

  // Spilled rows: the handle's order, or storage order; filters never apply.
  auto spilled = table_node({});
  view_state(spilled).columnFilters["Name"] = {};
  spilled.spill = regex_analysis::model::DiskResults{"r", "r.idx", std::nullopt, 3};
  EXPECT_EQ(tables::compute_table_storage_indices(spilled), (Order{0, 1, 2}));
  spilled.spill->view_order = Order{2, 0};
  EXPECT_EQ(tables::compute_table_storage_indices(spilled), (Order{2, 0}));
}

TEST(TableView, CacheIsReusedOnlyForTheSameInputs) {
  auto node = table_node(five_rows());
  view_state(node).sortColumn = "Num";
  const auto first = tables::table_view_order(node);
  EXPECT_EQ(tables::table_view_order(node), first);  // the same shared order

  view_state(node).columnWidths = {10, 20};
  node.tableConfig->tableName = "renamed";
  EXPECT_EQ(tables::table_view_order(node), first);  // widths and name do not matter

  view_state(node).columnFilters["Name"] = {"amy"};
  const auto filtered = tables::table_view_order(node);
  EXPECT_NE(filtered, first);
  EXPECT_EQ(*filtered, (Order{1, 3}));
  EXPECT_EQ(*first, (Order{2, 1, 4, 0, 3}));  // an answered order stays valid

  // Every input of the order changes the key.
  const std::uint64_t base = tables::view_order_cache_key(node);
  const std::vector<std::function<void(m::RegexNode&)>> changes = {
      [](auto& n) { n.set_rows(five_rows()); },
      [](auto& n) { n.tableConfig->subRowMode = true; },
      [](auto& n) { n.tableConfig->columns[0].header = "N"; },
      [](auto& n) { n.tableConfig->columns[0].captureRef = "$2"; },
      [](auto& n) { n.tableConfig->columns[0].sortType = m::ColumnSortType::string; },
      [](auto& n) { view_state(n).sortColumn.reset(); },
      [](auto& n) { view_state(n).sortDescending = true; },
      [](auto& n) { view_state(n).columnFilters["Name"].push_back(""); },
      [](auto& n) { view_state(n).columnPatternFilters["Name"] = {""}; },
      // Neighbouring texts cannot run together.
      [](auto& n) { n.tableConfig->columns[0] = {"Nam", "e$1", std::nullopt}; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto copy = node;
    changes[i](copy);
    if (i == 0) {
      EXPECT_NE(tables::view_order_cache_key(copy), base) << i;
    } else {
      // The same row storage, so only the change itself can move the key.
      copy.share_rows_from(node);
      copy.resultsVersion = node.resultsVersion;
      EXPECT_NE(tables::view_order_cache_key(copy), base) << i;
    }
  }

  // A copy starts with an empty cache, and new rows never meet an old order.
  auto copy = node;
  EXPECT_EQ(copy.viewOrderCache.order, nullptr);
  node.set_rows({row("amy", "1")});
  EXPECT_EQ(*tables::table_view_order(node), (Order{0}));
}

// Rows edited in place, as many as before and with other cells, are sorted
// anew: a new store may land where an old one lay, so the address and the
// row count alone do not tell the stores apart.
TEST(TableView, EditedRowsOfTheSameCountGetAFreshOrder) {
  auto node = table_node(five_rows());
  view_state(node).sortColumn = "Num";
  EXPECT_EQ(*tables::table_view_order(node), (Order{2, 1, 4, 0, 3}));
  auto reverse = [](std::vector<m::ResultLine>& rows) { std::reverse(rows.begin(), rows.end()); };
  node.edit_rows(reverse);
  EXPECT_EQ(*tables::table_view_order(node), (Order{2, 0, 3, 4, 1}));
  for (int round = 0; round < 4; ++round) {
    node.edit_rows(reverse);
    const Order want = round % 2 ? Order{2, 0, 3, 4, 1} : Order{2, 1, 4, 0, 3};
    EXPECT_EQ(*tables::table_view_order(node), want) << round;
    EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), want) << round;
  }
}

// A store that takes the room the node's old store just freed, shared in
// without a new version, is sorted by its own cells.
TEST(TableView, ANewStoreWhereTheOldOneLayGetsAFreshOrder) {
  auto node = table_node(five_rows());
  view_state(node).sortColumn = "Num";
  EXPECT_EQ(*tables::table_view_order(node), (Order{2, 1, 4, 0, 3}));
  auto reversed = five_rows();
  std::reverse(reversed.begin(), reversed.end());
  for (int round = 0; round < 4; ++round) {
    const auto& list = round % 2 ? five_rows() : reversed;
    const std::uint64_t version = node.resultsVersion;
    node.drop_rows();
    m::RegexNode holder;
    holder.set_rows(list);
    node.share_rows_from(holder);
    ASSERT_EQ(node.resultsVersion, version);
    const Order want = round % 2 ? Order{2, 1, 4, 0, 3} : Order{2, 0, 3, 4, 1};
    EXPECT_EQ(*tables::table_view_order(node), want) << round;
  }
}

TEST(TableView, ManyReadersAtOnceGetTheSameOrder) {
  auto node = table_node(five_rows());
  view_state(node).sortColumn = "Num";
  view_state(node).sortDescending = true;
  std::vector<std::shared_ptr<const Order>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = tables::table_view_order(node); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(*g, (Order{0, 1, 4, 2, 3}));
  EXPECT_EQ(tables::table_view_order(node), node.viewOrderCache.order);
}

}  // namespace

// A pattern filter on which the engine gives up (a Unicode word boundary on
// a non-ASCII cell, past PCRE2's budget) answers the engine's error through
// the checked order and the readers of the view, never a silent "no match";
// the order stays uncached, so asking again gives the error again.
TEST(TableView, APatternFilterTheEngineGivesUpOnAnswersItsError) {
  const std::string as(40, 'a');
  auto node = table_node({row("x", "1"), row("\u00E9 " + as + " x", "2"), row("x y", "3")});
  view_state(node).columnPatternFilters["Name"] = {"\\b(a+)+c|x"};
  for (int round = 0; round < 3; ++round) {
    auto order = tables::checked_table_view_order(node);
    ASSERT_FALSE(order.has_value()) << round;
    EXPECT_TRUE(order.error().starts_with("Search error: ")) << order.error();
    EXPECT_NE(order.error().find("word boundaries"), std::string::npos) << order.error();
  }
  std::vector<std::string> seen;
  auto each = tables::for_each_view_row(node, [&](const m::ResultLine& r) { seen.push_back(r.displayText); });
  EXPECT_FALSE(each.has_value());
  EXPECT_TRUE(seen.empty());
  m::RegexTree tree;
  tree.nodes.put("n", node);
  auto page = tables::get_node_results(tree, "n", 0, 10);
  ASSERT_FALSE(page.has_value());
  EXPECT_TRUE(page.error().starts_with("Search error: ")) << page.error();

  // The same filter where the engine has an exact answer works as before.
  view_state(node).columnPatternFilters["Name"] = {"^x"};
  auto order = tables::checked_table_view_order(node);
  ASSERT_TRUE(order.has_value()) << order.error();
  EXPECT_EQ(**order, (Order{0, 2}));
}
