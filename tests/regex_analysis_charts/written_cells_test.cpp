// Histograms and box plots of a spilled parent whose cells were recorded
// while its pair was written, compared with the same rows in memory, on
// rows whose charts cells are not their table cells (scoped captures, empty
// and missing groups that fall back to the display text); and each
// reference's cells held on their own, so that charts of other cells do
// not put them out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "chart_rows.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/written_columns.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;
namespace fs = std::filesystem;
namespace dr = regex_analysis::spill;
namespace tables = regex_analysis::tables;

enum class Oddity { none, scoped, empty_group, missing_group, scoped_zero };

// Numbers, texts and empty cells in groups 1 to 3; `odd` puts one kind of
// row among them every so often.
std::vector<m::ResultLine> rows_with(Oddity odd, std::size_t n, unsigned seed) {
  const std::vector<std::string> cells = {"1", "2.5", "-3", "", "x", "日本", "1e3", "7", "NaN"};
  std::mt19937 rng(seed);
  std::vector<m::ResultLine> rows;
  for (std::size_t i = 0; i < n; ++i) {
    auto r = row({cells[rng() % cells.size()], i % 2 ? "GET" : "POST", std::to_string(rng() % 50)});
    r.captures[1] = r.captures[1].empty() ? "0" : r.captures[1];  // no group falls back unless asked to
    if (i % 13 == 5) {
      if (odd == Oddity::scoped) r.scopedCaptures["1"] = i % 2 ? "42" : "";
      if (odd == Oddity::empty_group) r.captures[1].clear();
      if (odd == Oddity::missing_group) r.captures.resize(2);
      if (odd == Oddity::scoped_zero) r.scopedCaptures["0"] = "12";
      r.displayText = "9";
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// A spilled search node (its cells recorded as a run's spill records them,
// unless `observed` is false) and a graph node under it.
m::RegexTree spilled_tree(const std::vector<m::ResultLine>& rows, const spill_test::TempDir& dir,
                          const m::GraphConfig& g, bool observed = true) {
  dr::LaunchLocks locks;
  auto w = dr::SpillWriter::create(dir.path() / "tv_n.jsonl", dir.path() / "tv_n.jsonl.idx", locks,
                                   observed ? tables::column_tap(dir.path()) : nullptr);
  EXPECT_TRUE(w.has_value()) << w.error();
  for (const auto& r : rows) EXPECT_TRUE(w->append(r).has_value());
  auto done = w->finish();
  EXPECT_TRUE(done.has_value()) << done.error();
  auto s = m::RegexNode::make("node_1", std::string("root"));
  s.spill = done->handle;
  m::RegexTree tree = chart_tree_of(std::move(s), g);
  // On the handle the tree keeps: a copy starts without what is held.
  tables::hold_written_columns(*tree.node("node_1")->spill, done->tapped);
  return tree;
}

m::RegexTree memory_tree(const std::vector<m::ResultLine>& rows, const m::GraphConfig& g) {
  auto s = m::RegexNode::make("node_1", std::string("root"));
  s.set_rows(rows);
  return chart_tree_of(std::move(s), g);
}

std::vector<m::GraphConfig> configs() {
  std::vector<m::GraphConfig> out;
  for (const char* y : {"$1", "$3", "$0", "$5", "1", "$01"})
    for (auto type : {GraphChartType::histogram, GraphChartType::boxPlot}) {
      auto g = config(type);
      g.yAxes = {axis(y)};
      out.push_back(g);
      if (type == GraphChartType::boxPlot) {
        g.xAxis = axis("$2");
        out.push_back(g);
      }
    }
  return out;
}

struct SmallParts : tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(64) {}
};

}  // namespace

TEST(WrittenCells, ChartsMatchTheRowsInMemory) {
  SmallParts parts;
  unsigned seed = 3;
  for (const Oddity odd :
       {Oddity::none, Oddity::scoped, Oddity::empty_group, Oddity::missing_group, Oddity::scoped_zero}) {
    const auto rows = rows_with(odd, 900, seed++);
    spill_test::TempDir dir;
    auto spilled = spilled_tree(rows, dir, configs()[0]);
    for (const auto& g : configs()) {
      spilled.node("node_2")->graphConfig = g;
      const std::string expected = text_of(c::compute_graph_data_for_node(memory_tree(rows, g), "node_2"));
      for (int round = 0; round < 2; ++round)
        EXPECT_EQ(text_of(c::compute_graph_data_for_node(spilled, "node_2")), expected)
            << g.yAxes[0].captureRef << (g.xAxis ? " by $2" : "") << ", oddity " << static_cast<int>(odd)
            << ", round " << round;
    }
  }
}

TEST(WrittenCells, EachReferenceKeepsItsCellsBesideOthers) {
  const auto rows = rows_with(Oddity::none, 500, 11);
  auto histogram = config(GraphChartType::histogram);
  histogram.yAxes = {axis("$1")};
  auto box = config(GraphChartType::boxPlot);
  box.yAxes = {axis("$3")};
  box.xAxis = axis("$2");
  for (const bool observed : {false, true}) {
    spill_test::TempDir dir;
    auto tree = spilled_tree(rows, dir, histogram, observed);
    const std::string first = text_of(c::compute_graph_data_for_node(tree, "node_2"));
    tree.node("node_2")->graphConfig = box;
    const std::string second = text_of(c::compute_graph_data_for_node(tree, "node_2"));
    EXPECT_EQ(first, text_of(c::compute_graph_data_for_node(memory_tree(rows, histogram), "node_2")));
    EXPECT_EQ(second, text_of(c::compute_graph_data_for_node(memory_tree(rows, box), "node_2")));
    // The records change in place behind a stamp kept as it was: charts of
    // cells held answer as before, and the histogram's cells were not put
    // out by the box plot's.
    const fs::path file = tree.node("node_1")->spill->rows_file;
    const auto when = fs::last_write_time(file);
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t at = 0; (at = text.find("\"2.5\"", at)) != std::string::npos; at += 5) text.replace(at + 1, 3, "8.5");
    {
      std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    fs::last_write_time(file, when);
    tree.node("node_2")->graphConfig = histogram;
    EXPECT_EQ(text_of(c::compute_graph_data_for_node(tree, "node_2")), first) << observed;
    tree.node("node_2")->graphConfig = box;
    EXPECT_EQ(text_of(c::compute_graph_data_for_node(tree, "node_2")), second) << observed;
  }
}
