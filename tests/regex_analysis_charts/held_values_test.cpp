// The histogram and the box plot over values held in memory and read on all
// cores, against a plain reference (every value parsed in row order, sorted
// with a stable sort, percentiles and quartiles read by index) on hostile
// values: no number, NaN, infinities, empty and non-UTF-8 texts, mixed
// texts, signed zeros, denormals and long runs of ties. Doubles are
// compared by their bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "chart_rows.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/held_ranks.hpp"
#include "regex_analysis/charts/text_counts.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;

std::string bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return std::to_string(u);
}

std::string bits(const std::vector<double>& vs) {
  std::string out;
  for (double v : vs) out += bits(v) + ",";
  return out;
}

std::string text_of(const c::Histogram& h) {
  std::string out = "edges " + bits(h.edges) + " counts ";
  for (auto c : h.counts) out += std::to_string(c) + ",";
  return out + " p " + bits(h.p50) + " " + bits(h.p95) + " " + bits(h.p99) + " total " + std::to_string(h.total_count);
}

std::string text_of(const c::BoxPlot& p) {
  std::string out;
  for (const auto& b : p.boxes)
    out += b.label + ": " + bits({b.min, b.q1, b.median, b.q3, b.max}) + " out " + bits(b.outliers) + "\n";
  return out;
}

std::string text_of(const c::CategoricalBar& bar) {
  std::string out;
  for (const auto& t : bar.categories) out += "[" + t + "]";
  for (const auto& s : bar.series) out += " " + s.label + " " + bits(s.values);
  return out;
}

std::string text_of(const c::GraphDataResult& r) {
  if (const auto* h = std::get_if<c::Histogram>(&r)) return text_of(*h);
  if (const auto* bar = std::get_if<c::CategoricalBar>(&r)) return text_of(*bar);
  if (const auto* b = std::get_if<c::BoxPlot>(&r)) return text_of(*b);
  return dump(r);
}

std::vector<double> finite_numbers(const std::vector<std::string>& texts) {
  std::vector<double> out;
  for (const auto& t : texts)
    if (auto d = c::graph_parse_f64(t); d && std::isfinite(*d)) out.push_back(*d);
  return out;
}

// The numeric histogram read the plain way: bounds folded in row order,
// values sorted, percentiles by index.
c::Histogram reference_histogram(const std::vector<std::string>& texts, std::uint64_t bins) {
  auto values = finite_numbers(texts);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (double v : values) lo = std::min(lo, v), hi = std::max(hi, v);
  c::Histogram h;
  const double width = c::bin_width(lo, hi, bins);
  h.edges = c::bin_edges(lo, width, bins);
  h.counts.assign(bins, 0);
  for (double v : values) ++h.counts[c::bin_of(v, lo, width, bins)];
  std::stable_sort(values.begin(), values.end(), c::total_order_less);
  const auto at = [&](double p) {
    return values[std::min(static_cast<std::size_t>(p * static_cast<double>(values.size() - 1)), values.size() - 1)];
  };
  h.p50 = at(0.5), h.p95 = at(0.95), h.p99 = at(0.99);
  h.total_count = values.size();
  return h;
}

// The boxes read the plain way: categories in order of first appearance,
// each one's values sorted, the ends and outliers taken in ascending order.
c::BoxPlot reference_boxes(const std::vector<std::string>& cats, const std::vector<std::string>& texts) {
  c::TextMap<std::uint32_t> index;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto at = c::index_of(index, labels, cats[i]);
    values.resize(labels.size());
    if (auto d = c::graph_parse_f64(texts[i]); d && std::isfinite(*d)) values[at].push_back(*d);
  }
  c::BoxPlot plot;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    auto& v = values[k];
    if (v.empty()) continue;
    std::stable_sort(v.begin(), v.end(), c::total_order_less);
    const auto q = [&](double p) {
      return v[std::min(static_cast<std::size_t>(static_cast<double>(v.size() - 1) * p), v.size() - 1)];
    };
    c::BoxData b{labels[k], 0, q(0.25), q(0.5), q(0.75), 0, {}};
    const double spread = (b.q3 - b.q1) * 1.5, lower = b.q1 - spread, upper = b.q3 + spread;
    bool any = false;
    for (double x : v) {
      if (x >= lower && x <= upper) {
        if (!any) b.min = x, b.max = x, any = true;
        b.min = std::min(b.min, x);
        b.max = std::max(b.max, x);
      } else {
        b.outliers.push_back(x);
      }
    }
    if (!any) b.min = v.front(), b.max = v.back();
    plot.boxes.push_back(std::move(b));
  }
  return plot;
}

// Value sets that hurt: each starts with 50 numbers so that it is binned.
std::vector<std::vector<std::string>> hostile_sets() {
  std::mt19937_64 rng(5);
  std::vector<std::vector<std::string>> sets;
  const std::vector<std::string> odd = {"nan", "-nan", "inf", "-inf", "", "\xff\xfe", "12abc", "-0", "0", "+0",
                                        "1e308", "-1e308", "5e-324", "-5e-324", "  7 ", "n/a", "0x10", "1e400"};
  std::vector<std::string> mixed;
  for (int i = 0; i < 50; ++i) mixed.push_back(std::to_string(static_cast<int>(rng() % 9) - 4));
  for (int i = 0; i < 20000; ++i) mixed.push_back(i % 3 ? std::to_string(static_cast<int>(rng() % 9) - 4) : odd[rng() % odd.size()]);
  sets.push_back(mixed);
  // Signed zeros first in both orders, then long runs of equal values:
  // more values than are ever copied out for a selection.
  for (const char* first : {"-0", "0"}) {
    std::vector<std::string> ties(50, first);
    for (int i = 0; i < 150000; ++i) ties.push_back(i % 4 == 0 ? "-0" : (i % 4 == 1 ? "0" : (i % 7 ? "3" : "-2.5")));
    sets.push_back(ties);
  }
  // Zeros of both signs as the highest and as the lowest values.
  for (const char* other : {"-1", "1"}) {
    std::vector<std::string> ends(50, "0");
    for (int i = 0; i < 90000; ++i) ends.push_back(i % 3 == 0 ? "0" : (i % 3 == 1 ? "-0" : other));
    sets.push_back(ends);
  }
  std::vector<std::string> same(120000, "42.5");
  sets.push_back(same);
  // A wide spread with denormals and huge values, and a skewed one.
  std::vector<std::string> wide;
  std::lognormal_distribution<double> ln(0.0, 3.0);
  for (int i = 0; i < 140000; ++i) {
    const double v = ln(rng) * (rng() % 2 ? 1 : -1);
    wide.push_back(i % 11 == 0 ? "1e300" : (i % 13 == 0 ? "-4e-320" : std::to_string(v)));
  }
  sets.push_back(wide);
  return sets;
}

class HeldValues : public ::testing::Test {
 protected:
  // Parts of a thousand rows, so that even these inputs are cut many times.
  regex_analysis::tables::ScopedMinRangeRows small_parts_{1000};
};

TEST_F(HeldValues, HistogramMatchesTheReferenceAndTheWalkingRoad) {
  for (const auto& texts : hostile_sets()) {
    const auto rows = column(texts);
    const c::VectorRowSource source(rows);
    auto g = config(GraphChartType::histogram);
    g.yAxes = {axis("1")};
    g.binCount = 23;
    const auto held = text_of(c::aggregate_histogram(source, g));
    EXPECT_EQ(held, text_of(reference_histogram(texts, 23))) << texts.size();
    EXPECT_EQ(held, text_of(c::aggregate_histogram_capped(source, g, 1000))) << texts.size();
    // Thinned rows: the parts read the sampled positions.
    g.sampleLimit = 7777;
    std::vector<std::string> kept;
    for (std::uint64_t i = 0; i < c::graph_sample_count(texts.size(), 7777); ++i)
      kept.push_back(texts[c::graph_sample_position(texts.size(), 7777, i)]);
    auto unthinned = g;
    unthinned.sampleLimit.reset();
    const auto thinned = text_of(c::aggregate_histogram(source, g));
    EXPECT_EQ(thinned, text_of(c::over_rows<c::aggregate_histogram>(column(kept), unthinned))) << texts.size();
    EXPECT_EQ(thinned, text_of(c::aggregate_histogram_capped(source, g, 100))) << texts.size();
  }
}

TEST_F(HeldValues, HistogramCategoriesAddUpAcrossParts) {
  std::vector<std::string> texts = {"word"};
  for (int i = 0; i < 30000; ++i) texts.push_back(i % 5 ? std::to_string(i % 17) : (i % 2 ? "" : "\xff"));
  const auto rows = column(texts);
  auto g = config(GraphChartType::histogram);
  g.yAxes = {axis("1")};
  const auto bar = as<c::CategoricalBar>(c::over_rows<c::aggregate_histogram>(rows, g));
  EXPECT_EQ(text_of(bar), text_of(c::aggregate_histogram_capped(c::VectorRowSource(rows), g, 10)));
  ASSERT_EQ(bar.categories.size(), 20u);
  EXPECT_EQ(bar.categories[0], "line: ");  // an empty capture reads the row's text
  EXPECT_EQ(bar.series[0].values[0], 3000);
  EXPECT_EQ(bar.categories.back(), "word");
}

TEST_F(HeldValues, BoxPlotMatchesTheReferenceAndTheWalkingRoad) {
  std::mt19937_64 rng(9);
  for (const auto& texts : hostile_sets()) {
    std::vector<std::string> cats;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // A category seen first on a row without a number, one in the last
      // part only, and a few large ones.
      const char* cat = i == 0 ? "first" : (i + 5 > texts.size() ? "late" : (rng() % 3 == 0 ? "a" : (rng() % 2 ? "b" : "\xff")));
      cats.push_back(cat);
    }
    std::vector<m::ResultLine> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) rows.push_back(row({cats[i], texts[i]}));
    const c::VectorRowSource source(rows);
    for (bool by_category : {false, true}) {
      auto g = config(GraphChartType::boxPlot);
      g.yAxes = {axis("2")};
      if (by_category) g.xAxis = axis("1");
      const auto held = text_of(c::aggregate_boxplot(source, g));
      const auto want = by_category ? reference_boxes(cats, texts)
                                    : reference_boxes(std::vector<std::string>(texts.size(), "All"), texts);
      EXPECT_EQ(held, text_of(want)) << texts.size() << " by " << by_category;
      EXPECT_EQ(held, text_of(c::aggregate_boxplot_capped(source, g, 40000))) << texts.size() << " by " << by_category;
    }
  }
}

TEST_F(HeldValues, RowsInANodeReadByPartsGiveTheListsAnswer) {
  std::vector<std::string> texts;
  std::mt19937_64 rng(2);
  for (int i = 0; i < 25000; ++i) texts.push_back(i % 9 == 0 ? "nan" : std::to_string(static_cast<double>(rng() % 100000) / 9.0));
  auto node = m::RegexNode::make("node_1", std::string("root"));
  node.set_rows(column(texts));
  const auto source = c::node_row_source(node);
  ASSERT_TRUE(source->random_access());
  const auto list = column(texts);
  for (auto type : {GraphChartType::histogram, GraphChartType::boxPlot}) {
    auto g = config(type);
    g.yAxes = {axis("1")};
    for (std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{3001}}) {
      g.sampleLimit = limit;
      const auto want = type == GraphChartType::histogram ? c::over_rows<c::aggregate_histogram>(list, g)
                                                          : c::over_rows<c::aggregate_boxplot>(list, g);
      const auto got = type == GraphChartType::histogram ? c::aggregate_histogram(*source, g) : c::aggregate_boxplot(*source, g);
      EXPECT_EQ(text_of(got), text_of(want));
    }
  }
}

TEST_F(HeldValues, SelectedRanksAreThoseOfTheSortedValues) {
  std::mt19937_64 rng(13);
  std::vector<std::vector<double>> sets;
  sets.push_back(std::vector<double>(200000, -0.0));
  std::vector<double> zeros;
  for (int i = 0; i < 200000; ++i) zeros.push_back(i % 2 ? 0.0 : -0.0);
  sets.push_back(zeros);
  std::vector<double> spread;
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t u = rng();
    double v;
    std::memcpy(&v, &u, sizeof v);
    if (!std::isfinite(v)) v = static_cast<double>(i);
    spread.push_back(i % 5 == 0 ? 1.0 : v);
  }
  sets.push_back(spread);
  std::vector<double> narrow;  // one leading digit for most values
  for (int i = 0; i < 250000; ++i) narrow.push_back(16.0 + static_cast<double>(rng() % 1000) * 1e-9);
  sets.push_back(narrow);
  sets.push_back({3.0, -1.0, 2.0});
  for (const auto& values : sets) {
    auto sorted = values;
    std::stable_sort(sorted.begin(), sorted.end(), c::total_order_less);
    const std::uint64_t n = values.size();
    const std::vector<std::uint64_t> ranks = {0, n / 4, n / 2, n / 2, n - 1, rng() % n};
    std::vector<double> want;
    for (auto r : ranks) want.push_back(sorted[r]);
    EXPECT_EQ(bits(c::select_held_ranks(values, ranks)), bits(want)) << n;
  }
}

}  // namespace
