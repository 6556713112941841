/*
 * Builds a two-node tree, a search node holding rows and a graph node charting them, and compares
 * the computed chart with expected JSON text or with single fields of the result. Rows come from
 * memory in most tests and from a spill file on disk in one. The tests set the graph's
 * configuration and the parent's table view through pointers into the tree, then compute again, so
 * several tests build on the state left by their earlier steps. Two kinds of failure are kept
 * apart: an incomplete chart configuration is a graphError result, while a bad node, bad parent or
 * unreadable file is an error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "chart_rows.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;

// Owns the tree; `search` and `graph` point into it, so a copied ChartTree would still point at
// the nodes of the one it was copied from.
struct ChartTree {
  m::RegexTree tree;
  m::RegexNode* search = nullptr;
  m::RegexNode* graph = nullptr;

  explicit ChartTree(std::vector<m::ResultLine> rows) {
    auto s = m::RegexNode::make("node_1", std::string("root"));
    s.set_rows(std::move(rows));
    tree.nodes.put("node_1", std::move(s));
    auto g = m::RegexNode::make("node_2", std::string("node_1"));
    g.nodeKind = m::NodeKind::graph;
    g.resultView = m::NodeResultView::graph;
    tree.nodes.put("node_2", std::move(g));
    // Looked up only once both nodes are in, so that no later insertion can move what the pointers
    // refer to.
    search = tree.node("node_1");
    graph = tree.node("node_2");
  }
  std::string data() {
    auto r = c::compute_graph_data_for_node(tree, "node_2");
    // The prefix keeps a failed computation distinct from a graphError, which is a successful
    // result and is dumped as JSON.
    return r ? dump(*r) : "error: " + r.error();
  }
};

TEST(NodeChartData, LineSeriesSkipsNonNumericX) {
  // The second row has no numeric x and leaves both series. The third has a good x but no number
  // in group 2, so that series keeps the point with y 0.0.
  ChartTree t({row({"1", "10", "5"}), row({"n/a", "20", "6"}), row({"3.5", "n/a", "7"})});
  EXPECT_EQ(t.data(), R"({"type":"graphError","message":"No graph configuration set"})");
  auto g = config(GraphChartType::line);
  t.graph->graphConfig = g;
  EXPECT_EQ(t.data(), R"({"type":"graphError","message":"No X axis configured"})");
  t.graph->graphConfig->xAxis = axis("1");
  EXPECT_EQ(t.data(), R"({"type":"graphError","message":"No Y axes configured"})");
  t.graph->graphConfig->yAxes = {axis("2"), axis("$3", "C")};
  EXPECT_EQ(t.data(),
            R"({"type":"lineSeries","series":[{"label":"$2","x":[1.0,3.5],"y":[10.0,0.0]},)"
            R"({"label":"C","x":[1.0,3.5],"y":[5.0,7.0]}],"x_label":"$1"})");
}

TEST(NodeChartData, CdfSortsAndPercents) {
  ChartTree t(column({"3", "x", "1", "2"}));
  auto g = config(GraphChartType::cdf);
  g.xAxis = axis("1");
  g.yAxes = {axis("1")};
  t.graph->graphConfig = g;
  // The text cell counts neither as a point nor in the total: with three numbers left, the k-th
  // smallest stands at 100 * k / 3 percent.
  EXPECT_EQ(t.data(),
            R"({"type":"lineSeries","series":[{"label":"$1","x":[1.0,2.0,3.0],)"
            R"("y":[33.33333333333333,66.66666666666666,100.0]}],"x_label":"Value"})");
}

TEST(NodeChartData, ParentTableViewFiltersAndOrder) {
  ChartTree t({row({"a", "1"}), row({"b", "2"}), row({"a", "3"})});
  t.search->resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"Name", "$1", std::nullopt}, {"Num", "$2", m::ColumnSortType::decimal}};
  table.viewState.emplace();
  table.viewState->columnFilters["Name"] = {"a"};
  table.viewState->sortColumn = "Num";
  table.viewState->sortDescending = true;
  t.search->tableConfig = table;
  auto g = config(GraphChartType::scatter);
  g.xAxis = axis("2");
  g.yAxes = {axis("2", "")};
  t.graph->graphConfig = g;
  // The filter leaves the rows with 1 and 3, and the descending sort puts 3 first; the scatter
  // keeps that order instead of sorting by x. The empty y label stays empty, while the x axis
  // without one takes the column header.
  EXPECT_EQ(t.data(), R"({"type":"lineSeries","series":[{"label":"","x":[3.0,1.0],"y":[3.0,1.0]}],"x_label":"Num"})");
}

// An unlabelled axis is titled by the header of the parent's column with
// the same reference, written with or without "$", as the chart panel
// names it; without such a column by its reference with one "$".
TEST(NodeChartData, UnlabelledAxesAreTitledByTheirColumns) {
  ChartTree t({row({"a", "1", "x", "u"}), row({"b", "2", "y", "v"})});
  t.search->resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"Host", "$2", std::nullopt}, {"Status", "3", std::nullopt}};
  t.search->tableConfig = table;
  struct Case {
    std::string x, y;
    std::optional<std::string> yLabel;
    const char* titles;
  };
  // The third case has no column for either reference, and the last shows that a label set to
  // empty text is not replaced by the header.
  for (const Case& k : std::vector<Case>{{"$2", "$3", std::nullopt, R"("x_label":"Host","y_label":"Status")"},
                                         {"2", "3", std::nullopt, R"("x_label":"Host","y_label":"Status")"},
                                         {"$4", "1", std::nullopt, R"("x_label":"$4","y_label":"$1")"},
                                         {"$2", "$3", "", R"("x_label":"Host","y_label":"")"}}) {
    auto g = config(GraphChartType::heatmap2D);
    g.xAxis = axis(k.x);
    g.yAxes = {axis(k.y, k.yLabel)};
    t.graph->graphConfig = g;
    const std::string data = t.data();
    EXPECT_NE(data.find(k.titles), std::string::npos) << k.x << " " << k.y << ": " << data;
  }
}

TEST(NodeChartData, SpilledParentReadInPages) {
  const auto dir = std::filesystem::temp_directory_path() / ("charts_spill_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<m::ResultLine> rows;
  // Two full pages and a short third one, so that page borders and the partial end are both
  // crossed.
  const int n = static_cast<int>(c::kSpillPageRows) * 2 + 7;
  for (int i = 0; i < n; ++i) {
    rows.push_back(row({std::to_string(i % 10)}));
    rows.back().displayText.append(200, 'z');  // the file spans more than one read block
  }
  regex_analysis::spill::LaunchLocks locks;
  auto written = regex_analysis::spill::write_results(rows, dir / "r.jsonl", dir / "r.idx", locks);
  ASSERT_TRUE(written) << written.error();
  ChartTree t({});
  t.search->spill = written->handle;
  auto g = config(GraphChartType::histogram);
  g.yAxes = {axis("1")};
  g.binCount = 10;
  t.graph->graphConfig = g;
  auto r = c::compute_graph_data_for_node(t.tree, "node_2");
  ASSERT_TRUE(r);
  const auto& h = as<c::Histogram>(*r);
  EXPECT_EQ(h.total_count, static_cast<std::uint64_t>(n));
  // With n = 8199 the digits 0 to 8 occur 820 times and 9 only 819 times, which is n / 10 rounded
  // down.
  EXPECT_EQ(h.counts[9], static_cast<std::uint64_t>(n / 10));
  // The middle index is 4099, the last of the 4100 values from 0 to 4.
  EXPECT_EQ(h.p50, 4);

  // Thinned in file order: rows 0, n/3 and 2n/3 (n = 8199: 0, 2733, 5466).
  t.graph->graphConfig->sampleLimit = 3;
  r = c::compute_graph_data_for_node(t.tree, "node_2");
  ASSERT_TRUE(r);
  EXPECT_EQ(as<c::Histogram>(*r).total_count, 3u);
  // The three sampled rows hold 0, 2733 % 10 = 3 and 5466 % 10 = 6, hence edges from 0 to 6.
  EXPECT_EQ(as<c::Histogram>(*r).edges.front(), 0);
  EXPECT_EQ(as<c::Histogram>(*r).edges.back(), 6);

  // A view order on the handle is the order charted; a limit thins it.
  t.search->spill->view_order = std::vector<std::uint64_t>{3, 2, 1};
  g = config(GraphChartType::line);
  g.xAxis = axis("1");
  g.yAxes = {axis("1")};
  t.graph->graphConfig = g;
  EXPECT_EQ(t.data(), R"({"type":"lineSeries","series":[{"label":"$1","x":[3.0,2.0,1.0],"y":[3.0,2.0,1.0]}],"x_label":"$1"})");

  // A spill file that cannot be read is the store's error, not an empty chart.
  std::filesystem::remove_all(dir);
  // With a view order the index is the file reported, without one the rows file. The ordered case
  // runs first because the reset drops the order for good.
  for (const bool with_order : {true, false}) {
    if (!with_order) t.search->spill->view_order.reset();
    auto failed = c::compute_graph_data_for_node(t.tree, "node_2");
    ASSERT_FALSE(failed.has_value());
    const std::string file = with_order ? "index " + (dir / "r.idx").string() : (dir / "r.jsonl").string();
    EXPECT_EQ(failed.error(), "Cannot open " + file + ": No such file or directory (os error 2)");
  }
}

TEST(NodeChartData, NodeErrors) {
  ChartTree t({});
  auto err = [&](const std::string& id) {
    auto r = c::compute_graph_data_for_node(t.tree, id);
    return r ? std::string("<no error>") : r.error();
  };
  EXPECT_EQ(err("node_9"), "Node 'node_9' not found");
  EXPECT_EQ(err("node_1"), "Node is not a graph node");
  t.graph->graphConfig = config(GraphChartType::bar);
  // A parent id that names no node and a parent id that is absent give different messages, so both
  // are tried.
  t.graph->parentId = "node_7";
  EXPECT_EQ(err("node_2"), "Parent node 'node_7' not found");
  t.graph->parentId.reset();
  EXPECT_EQ(err("node_2"), "Graph node has no parent");
}

}  // namespace
