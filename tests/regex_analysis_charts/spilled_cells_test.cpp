// Histograms and box plots of spilled rows over the cells held with the
// spill handle, compared with the same rows in memory and with reading the
// spilled rows, on tables of hostile cells; references this road does not
// take, and damaged files, answer as reading the rows does.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "chart_rows.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;
namespace fs = std::filesystem;
namespace dr = regex_analysis::spill;

const std::vector<std::vector<std::string>> kCellSets = {
    {"1", "2.5", "-3", "1e3", "NaN", "inf", "-inf", "", " 7 ", "x", "0", "-0", "1e400", "4"},
    {"GET", "POST", "", "PUT", "get", "日本"},
    {"10", "20", "30", "10", "20", "5.5"},
};

std::vector<m::ResultLine> table(const std::vector<std::string>& cells, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<m::ResultLine> rows;
  for (std::size_t i = 0; i < n; ++i)
    rows.push_back(row({cells[rng() % cells.size()], kCellSets[1][rng() % kCellSets[1].size()], ""}));
  return rows;
}

// A tree of a search node over `rows` (spilled to `dir` when given) and a
// graph node under it.
m::RegexTree chart_tree(const std::vector<m::ResultLine>& rows, const spill_test::TempDir* dir,
                        const m::GraphConfig& g) {
  auto s = m::RegexNode::make("node_1", std::string("root"));
  if (dir) {
    dr::LaunchLocks locks;
    auto w = dr::write_results(rows, dir->path() / "tv_n.jsonl", dir->path() / "tv_n.jsonl.idx", locks);
    EXPECT_TRUE(w.has_value()) << w.error();
    s.spill = w->handle;
  } else {
    s.set_rows(rows);
  }
  return chart_tree_of(std::move(s), g);
}

// The chart read from the spilled rows themselves.
std::string read_from_rows(const m::RegexTree& tree) {
  const auto& node = *tree.node("node_2");
  return text_of(c::chart_rows(*c::node_row_source(*tree.node("node_1")), *node.graphConfig));
}

struct SmallParts : regex_analysis::tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(64) {}
};

std::vector<m::GraphConfig> configs() {
  std::vector<m::GraphConfig> out;
  for (const char* y : {"$1", "1", " $1 ", "$3", "$0", "$9", "[2,1]", "$$2", "+1", "00", "$+2"}) {
    for (auto type : {GraphChartType::histogram, GraphChartType::boxPlot}) {
      auto g = config(type);
      g.yAxes = {axis(y)};
      out.push_back(g);
      if (type == GraphChartType::boxPlot) {
        g.xAxis = axis("$2");
        out.push_back(g);
      }
      g.xAxis.reset();
      g.sampleLimit = 77;
      out.push_back(g);
    }
  }
  return out;
}

}  // namespace

TEST(SpilledCells, ChartsMatchTheRowsInMemoryAndOnDisk) {
  SmallParts parts;
  unsigned seed = 5;
  for (const auto& cells : kCellSets)
    for (const auto& g : configs()) {
      const auto rows = table(cells, 700, seed++);
      spill_test::TempDir dir;
      auto spilled = chart_tree(rows, &dir, g);
      auto held = chart_tree(rows, nullptr, g);
      const std::string expected = text_of(c::compute_graph_data_for_node(held, "node_2"));
      EXPECT_EQ(read_from_rows(spilled), expected) << g.yAxes[0].captureRef << " over " << cells[0];
      for (int round = 0; round < 2; ++round)  // the second reads the held cells
        EXPECT_EQ(text_of(c::compute_graph_data_for_node(spilled, "node_2")), expected)
            << g.yAxes[0].captureRef << " over " << cells[0] << ", round " << round;
    }
}

TEST(SpilledCells, DamagedFilesAnswerAsReadingTheRows) {
  SmallParts parts;
  auto g = config(GraphChartType::histogram);
  g.yAxes = {axis("$1")};
  const auto rows = table(kCellSets[0], 500, 9);
  const struct {
    const char* name;
    void (*damage)(const m::DiskResults&);
  } cases[] = {
      {"rows file missing", [](const m::DiskResults& s) { fs::remove(s.rows_file); }},
      {"index missing", [](const m::DiskResults& s) { fs::remove(s.index_file); }},
      {"rows file cut", [](const m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) / 2); }},
      {"broken record",
       [](const m::DiskResults& s) {
         std::ifstream in(s.rows_file, std::ios::binary);
         std::stringstream b;
         b << in.rdbuf();
         std::string t = b.str();
         t[t.find("line:", t.size() / 2)] = '"';
         std::ofstream(s.rows_file, std::ios::binary | std::ios::trunc) << t;
       }},
  };
  for (const auto& c : cases) {
    spill_test::TempDir dir;
    auto tree = chart_tree(rows, &dir, g);
    c.damage(*tree.node("node_1")->spill);
    EXPECT_EQ(text_of(c::compute_graph_data_for_node(tree, "node_2")), read_from_rows(tree)) << c.name;
  }
}

TEST(SpilledCells, CellsTakenFromRecordTextsMatchTheRowsInMemory) {
  SmallParts parts;
  // Cells the records hold escaped, beside plain ones; rows with scoped
  // captures; a capture left empty (its display text stands in).
  std::vector<m::ResultLine> rows = table({"1", "2.5", "a\"b", "\\", "x\ty", "", "7", "é"}, 600, 21);
  for (std::size_t i = 0; i < rows.size(); i += 37) rows[i].scopedCaptures["1"] = "42";
  for (std::size_t i = 5; i < rows.size(); i += 41) rows[i].displayText = "9";
  auto other = config(GraphChartType::histogram);
  other.yAxes = {axis("$3")};
  for (const auto& g : configs()) {
    spill_test::TempDir dir;
    auto spilled = chart_tree(rows, &dir, other);
    auto held = chart_tree(rows, nullptr, g);
    // A chart of other cells first reads every record, so that this one
    // takes its cells from the records' texts.
    ASSERT_TRUE(c::compute_graph_data_for_node(spilled, "node_2").has_value());
    spilled.node("node_2")->graphConfig = g;
    EXPECT_EQ(text_of(c::compute_graph_data_for_node(spilled, "node_2")),
              text_of(c::compute_graph_data_for_node(held, "node_2")))
        << g.yAxes[0].captureRef << (g.xAxis ? " by " + g.xAxis->captureRef : "");
  }
}

TEST(SpilledCells, NumbersPastANumericHeadMatchTheRows) {
  SmallParts parts;
  // The first rows are all numbers (NaN and infinities among them), so the
  // histogram counts numbers; past them come cells of no number, empty
  // ones, texts padded with spaces and ties of zero and minus zero.
  const std::vector<std::string> head = {"1", "2.5", "-3", "NaN", "inf", "-inf", "0", "-0", "1e400", "4"};
  unsigned seed = 40;
  for (const auto& g : configs()) {
    auto rows = table(head, 460, seed);
    const auto tail = table(kCellSets[0], 400, seed++);
    rows.insert(rows.end(), tail.begin(), tail.end());
    spill_test::TempDir dir;
    auto spilled = chart_tree(rows, &dir, g);
    auto held = chart_tree(rows, nullptr, g);
    const std::string expected = read_from_rows(spilled);
    EXPECT_EQ(text_of(c::compute_graph_data_for_node(held, "node_2")), expected) << g.yAxes[0].captureRef;
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(text_of(c::compute_graph_data_for_node(spilled, "node_2")), expected)
          << g.yAxes[0].captureRef << (g.xAxis ? " by " + g.xAxis->captureRef : "") << ", round " << round;
  }
}
