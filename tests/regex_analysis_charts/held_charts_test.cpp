// The heat map, the bar, the timeline and the line series over the columns
// of a node's rows in memory, against the walk over the same rows as a list,
// on a table of hostile value sets: no number, NaN of both signs,
// infinities, empty and non-UTF-8 texts, mixed numbers and words, signed
// zeros, sums that round, ties, too many labels, scoped captures, thinned
// and reordered rows. Doubles are compared by their bits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "chart_rows.hpp"
#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/held_charts.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;

std::string bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return std::to_string(u) + ",";
}

std::string bits(const std::vector<double>& vs) {
  std::string out;
  for (double v : vs) out += bits(v);
  return out;
}

template <class Allocator>
std::string bits(const std::vector<double, Allocator>& vs) {
  return bits(std::vector<double>(vs.begin(), vs.end()));
}

std::string counts(const std::vector<std::uint64_t>& vs) {
  std::string out;
  for (auto v : vs) out += std::to_string(v) + ",";
  return out;
}

std::string texts(const std::vector<std::string>& vs) {
  std::string out;
  for (const auto& v : vs) out += "[" + v + "]";
  return out;
}

// Every field of the chart data, numbers by their bits.
std::string text_of(const c::GraphDataResult& r) {
  if (const auto* h = std::get_if<c::Heatmap2D>(&r)) {
    std::string out = "heat " + bits(h->x_edges) + " " + bits(h->y_edges) + " " + texts(h->x_labels) + " " +
                      texts(h->y_labels) + " " + h->x_label + " " + h->y_label + "\n";
    for (const auto& z : h->z) out += counts(z) + "\n";
    return out;
  }
  if (const auto* b = std::get_if<c::CategoricalBar>(&r)) {
    std::string out = "bar " + texts(b->categories) + "\n";
    for (const auto& s : b->series) out += s.label + ": " + bits(s.values) + "\n";
    return out;
  }
  if (const auto* t = std::get_if<c::Timeline>(&r)) {
    std::string out = "timeline " + bits(t->x_min) + bits(t->x_max) + "\n";
    for (const auto& l : t->lanes) {
      out += l.label + ":";
      for (const auto& e : l.events)
        out += " " + bits(e.start) + bits(e.end) + e.label + (e.colorLabel ? "=" + *e.colorLabel : "-");
      out += "\n";
    }
    return out;
  }
  if (const auto* h = std::get_if<c::Histogram>(&r)) {
    return "histogram " + bits(h->edges) + " " + counts(h->counts) + " " + bits(h->p50) + bits(h->p95) + bits(h->p99) +
           std::to_string(h->total_count);
  }
  if (const auto* p = std::get_if<c::BoxPlot>(&r)) {
    std::string out = "boxes\n";
    for (const auto& b : p->boxes)
      out += b.label + ": " + bits({b.min, b.q1, b.median, b.q3, b.max}) + " out " + bits(b.outliers) + "\n";
    return out;
  }
  if (const auto* l = std::get_if<c::LineSeries>(&r)) {
    std::string out = "line " + l->x_label + "\n";
    for (const auto& s : l->series) out += s.label + ": " + bits(s.x) + " / " + bits(s.y) + "\n";
    return out;
  }
  return dump(r);
}

const std::vector<std::string> kOdd = {"nan", "-nan", "inf", "-inf", "", "\xff\xfe", "12abc", "-0", "0", "+0",
                                       "1e308", "-1e308", "5e-324", "  7 ", "n/a", "0x10", "1e400", "0.1",
                                       "0.7", "3", "-2.5", "2e15", "9007199254740993", "ff", "\xc3("};

// One value set: the texts of captures 1 (x), 2 (y or value), 3 (colour),
// 4 (lane) and 5 (end) of each row; some rows also carry scoped captures.
struct Case {
  std::string name;
  std::vector<m::ResultLine> rows;
};

std::string pick(std::mt19937_64& rng, int numbers_in, int distinct) {
  if (static_cast<int>(rng() % 100) < numbers_in) return std::to_string(static_cast<int>(rng() % distinct) - distinct / 3);
  return kOdd[rng() % kOdd.size()];
}

Case make_case(std::string name, std::uint64_t n, std::uint64_t seed, int numbers_in, int distinct,
               bool leading_numbers) {
  std::mt19937_64 rng(seed);
  Case c{std::move(name), {}};
  for (std::uint64_t i = 0; i < n; ++i) {
    const bool lead = leading_numbers && i < 25;
    std::vector<std::string> caps;
    for (int k = 0; k < 5; ++k) caps.push_back(lead ? std::to_string(static_cast<int>(rng() % 9) - 4) : pick(rng, numbers_in, distinct));
    auto r = row(caps);
    if (i % 97 == 5) r.scopedCaptures = {{"name", pick(rng, 50, 7)}, {"1", "scoped one"}};
    c.rows.push_back(std::move(r));
  }
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back(make_case("numbers then hostile values", 30000, 1, 70, 50, true));
  out.push_back(make_case("words from the first row", 30000, 2, 60, 12, false));
  out.push_back(make_case("whole numbers only", 30000, 3, 100, 40, true));
  out.push_back(make_case("many distinct texts", 30000, 4, 100, 5000, true));
  out.push_back(make_case("few rows", 7, 5, 50, 5, false));
  // A number on X in every row, hostile values on the other captures: the
  // line series copies its X column and reads each Y cell.
  Case numbered_x = make_case("numbers on X only", 30000, 6, 60, 30, false);
  for (std::size_t i = 0; i < numbered_x.rows.size(); ++i)
    numbered_x.rows[i].captures[1] = std::to_string(static_cast<int>(i % 41) - 20);
  out.push_back(std::move(numbered_x));
  // One zero first, then only the other one among ties: the first of equal
  // bounds is the one kept.
  for (const char* first : {"-0", "0"}) {
    const std::string other = first == std::string("-0") ? "0" : "-0";
    Case ties{std::string("signed zeros and ties, first ") + first, {}};
    for (int i = 0; i < 20000; ++i) {
      const std::string z = i == 0 ? first : (i % 3 == 1 ? other : "5");
      ties.rows.push_back(row({z, i % 2 ? other : first, i % 5 ? "a" : "b", z, i % 7 ? "0" : "-0"}));
    }
    out.push_back(std::move(ties));
  }
  Case big{"sums that round", {}};
  for (int i = 0; i < 20000; ++i)
    big.rows.push_back(row({i % 2 ? "x" : "y", i % 3 ? "9007199254740000" : "0.1", "c", "l", "1"}));
  out.push_back(std::move(big));
  // Small fractions, and whole numbers below 2^53 whose sums swing past it:
  // both round, and only row order gives the walk's last bits.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rounding = {
      {"small fractions", {"0.1", "0.7", "-2.5", "3", "0.3", "1e-3", "7"}},
      {"whole sums past 2^53",
       {"9007199254740991", "1", "9007199254740991", "-9007199254740991", "3", "-9007199254740991", "1"}}};
  for (const auto& [name, values] : rounding) {
    Case c{name, {}};
    for (int i = 0; i < 20000; ++i)
      c.rows.push_back(row({i % 2 ? "x" : "y", i % 11 ? values[i % 7] : "2", i % 5 ? "c" : "d", "l", "1"}));
    out.push_back(std::move(c));
  }
  // X labels past the limit before Y's, after them, and on the same row.
  for (int x_first : {0, 1, 2}) {
    Case over{x_first == 2 ? "too many labels on both" : (x_first ? "too many X labels" : "too many Y labels"), {}};
    for (int i = 0; i < 3000; ++i) {
      const std::string many = "w" + std::to_string(i), few = "v" + std::to_string(i % 10);
      const std::string later = i < 1500 && x_first != 2 ? few : many;
      over.rows.push_back(row({x_first ? many : later, x_first ? later : many, "c", "l", "1"}));
    }
    out.push_back(std::move(over));
  }
  out.push_back({"no rows", {}});
  return out;
}

std::vector<m::GraphConfig> configs() {
  std::vector<m::GraphConfig> out;
  for (const auto& [x, y] : std::vector<std::pair<std::string, std::string>>{{"1", "2"}, {"$1", "[name,2]"}, {"name", "00"}}) {
    auto heat = config(GraphChartType::heatmap2D);
    heat.xAxis = axis(x);
    heat.yAxes = {axis(y, "Y")};
    heat.binCount = 17;
    out.push_back(heat);
    auto bar = config(GraphChartType::bar);
    bar.xAxis = axis(x);
    bar.yAxes = {axis(y)};
    out.push_back(bar);
    bar.colorAxis = axis("3");
    out.push_back(bar);
    bar.yAxes = {axis("$", "Rows")};
    out.push_back(bar);
    auto timeline = config(GraphChartType::timeline);
    timeline.xAxis = axis(x);
    timeline.endAxis = axis("5");
    out.push_back(timeline);
    timeline.laneAxis = axis("4");
    timeline.colorAxis = axis(y);
    out.push_back(timeline);
    auto line = config(GraphChartType::line);
    line.xAxis = axis(x);
    line.yAxes = {axis(y), axis("5", "end"), axis("0")};
    out.push_back(line);
    // The histogram and the box plot read the number columns too.
    auto histogram = config(GraphChartType::histogram);
    histogram.xAxis = axis(x);
    histogram.yAxes = {axis(x)};
    histogram.binCount = 9;
    out.push_back(histogram);
    auto box = config(GraphChartType::boxPlot);
    box.xAxis = axis(x);
    box.yAxes = {axis(y)};
    out.push_back(box);
    box.xAxis.reset();
    out.push_back(box);
  }
  return out;
}

std::optional<c::GraphDataResult> held_chart(const c::HeldRows& held, const m::GraphConfig& g) {
  switch (g.chartType) {
    case GraphChartType::heatmap2D: return c::held_heatmap(held, g);
    case GraphChartType::timeline: return c::held_timeline(held, g);
    case GraphChartType::line: return c::held_line_series(held, g);
    default: break;
  }
  const bool counted = g.yAxes.front().captureRef == "$";
  return c::held_bar(held, g, counted ? nullptr : &g.yAxes.front().captureRef, counted ? "Rows" : "Value");
}

class HeldCharts : public ::testing::Test {
 protected:
  // Parts of a thousand rows, so that even these inputs are cut many times.
  regex_analysis::tables::ScopedMinRangeRows small_parts_{1000};
};

TEST_F(HeldCharts, ColumnsGiveWhatTheWalkOverTheRowsGives) {
  for (const auto& cs : cases()) {
    auto node = m::RegexNode::make("node_1", std::string("root"));
    node.set_rows(cs.rows);
    const auto source = c::node_row_source(node);
    ASSERT_TRUE(source->held());
    const c::VectorRowSource list(cs.rows);
    for (auto g : configs()) {
      for (std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{7777}}) {
        g.sampleLimit = limit;
        const std::string what = cs.name + " / " + std::to_string(static_cast<int>(g.chartType)) + " x " +
                                 (g.xAxis ? g.xAxis->captureRef : "none") + " limit " + std::to_string(limit.value_or(0));
        const auto want = c::chart_rows(list, g);
        const auto got = c::chart_rows(*source, g);
        ASSERT_TRUE(want && got) << what;
        EXPECT_EQ(text_of(*got), text_of(*want)) << what;
        // The columns answered, rather than the rows walked again (but for
        // bars over more category and series pairs than one array holds).
        const bool pairs_past_limit = cs.name == "many distinct texts" && g.colorAxis && g.chartType == GraphChartType::bar;
        const bool own_road = g.chartType == GraphChartType::histogram || g.chartType == GraphChartType::boxPlot;
        if (!cs.rows.empty() && !pairs_past_limit && !own_road) {
          EXPECT_TRUE(held_chart(*source->held(), g)) << what;
        }
      }
    }
  }
}

TEST_F(HeldCharts, ReorderedAndFilteredRowsKeepTheViewOrder) {
  const auto cs = make_case("view", 20000, 9, 80, 30, true);
  auto node = m::RegexNode::make("node_1", std::string("root"));
  node.set_rows(cs.rows);
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"X", "$1", m::ColumnSortType::decimal}, {"C", "$3", std::nullopt}};
  table.viewState.emplace();
  table.viewState->sortColumn = "X";
  table.viewState->sortDescending = true;
  node.tableConfig = table;
  const auto source = c::node_row_source(node);
  ASSERT_TRUE(source->held() && source->held()->order);
  // The list the walk reads: the rows in the table's order.
  std::vector<m::ResultLine> in_view;
  for (auto p : *source->held()->order) in_view.push_back(cs.rows[p]);
  const c::VectorRowSource list(in_view);
  for (auto g : configs()) {
    const auto want = c::chart_rows(list, g);
    const auto got = c::chart_rows(*source, g);
    ASSERT_TRUE(want && got);
    EXPECT_EQ(text_of(*got), text_of(*want)) << static_cast<int>(g.chartType);
  }
}

TEST_F(HeldCharts, ColumnsAreKeptWithTheRowsAndDroppedWithThem) {
  auto node = m::RegexNode::make("node_1", std::string("root"));
  node.set_rows(column({"1", "2", "3"}));
  auto g = config(GraphChartType::line);
  g.xAxis = axis("1");
  g.yAxes = {axis("1")};
  const auto first = c::chart_rows(*c::node_row_source(node), g);
  EXPECT_TRUE(node.rows().derived().find("chart-number:1"));
  node.set_rows(column({"7", "8"}));
  EXPECT_FALSE(node.rows().derived().find("chart-number:1"));
  const auto second = c::chart_rows(*c::node_row_source(node), g);
  EXPECT_EQ(dump(*second), R"({"type":"lineSeries","series":[{"label":"$1","x":[7.0,8.0],"y":[7.0,8.0]}],"x_label":"$1"})");
}

// Cells read by storage position, from log lines and from rows of the
// store's own, give what the reference rule gives on the whole row.
TEST(ChartCellReader, ReadsWhatTheReferenceRuleReadsFromTheWholeRow) {
  const std::vector<std::pair<std::string, std::vector<m::GroupSpan>>> lines = {
      {"user=bob id=42", {{5, 3}, {12, 2}}},
      {"crlf line\r", {{0, 4}}},
      {"", {}},
      {"bad \xff byte ok", {{8, 4}}},
      {"unmatched group", {{0, 0}, {10, 5}}},
      {"12 7", {{0, 2}, {3, 1}}},
  };
  std::string bytes;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> at;
  for (const auto& [text, groups] : lines) {
    at.emplace_back(bytes.size(), static_cast<std::uint32_t>(text.size()));
    bytes += text + "\n";
  }
  const auto path = std::filesystem::temp_directory_path() / ("held_charts_" + std::to_string(::getpid()) + ".log");
  std::ofstream(path, std::ios::binary) << bytes;
  auto log = m::LogText::open(path);
  ASSERT_TRUE(log) << log.error();
  m::NodeRows store(*log);
  for (std::size_t i = 0; i < lines.size(); ++i) store.append_line(i + 1, at[i].first, at[i].second, lines[i].second);
  auto scoped = row({"a", ""});
  scoped.scopedCaptures = {{"host", ""}, {"1", "named one"}, {"00", "zeros"}, {"name", "n"}};
  store.append(scoped);
  store.append(row({"", "b"}));
  for (const std::string ref : {"", "$", "0", "$0", "00", "1", "$$1", " 2 ", "3", "99", "+1", "-1", "x", "host", "1.0",
                                "name", "[2,1]", "[0]", "[host,1]", "[ 1 , 2 ]", "[,]", "[name]", "[$host,2]", "$[1]"}) {
    c::ChartCellReader cells(store, ref);
    for (std::size_t i = 0; i < store.size(); ++i) {
      const m::ResultLine whole = store[i];
      EXPECT_EQ(std::string(cells.read(i)), std::string(c::graph_capture_value(whole, ref))) << "ref '" << ref << "' row " << i;
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
