/*
 * Builds small tables of text rows, runs the chart aggregations over them and compares the
 * finished chart data, doubles exactly. The histogram, heatmap and box helpers fill in a
 * configuration and hand it with the rows to c::over_rows, while the bar and timeline tests do
 * this themselves and change one configuration step by step. A failed aggregation is checked by
 * its message. The last three tests dump the uncapped result as text and expect the same text from
 * the capped aggregation over the same rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chart_rows.hpp"
#include "regex_analysis/charts/aggregations.hpp"

namespace {

using namespace charts_test;
using m::GraphChartType;

c::GraphDataResult histogram(const std::vector<m::ResultLine>& rows, std::optional<std::uint64_t> bins = {}) {
  auto g = config(GraphChartType::histogram);
  g.yAxes = {axis("$1")};
  // An unset count leaves the choice to the aggregation, which then makes 50 bins.
  g.binCount = bins;
  return c::over_rows<c::aggregate_histogram>(rows, g);
}

TEST(Histogram, EdgesCountsPercentiles) {
  // Bins include their lower edge, and the last one its upper edge too, so it holds 8, 9 and 10.
  // The percentiles are values from the data, not interpolated. They fit the sorted index floor(p
  // * (n - 1)): for 11 values p95 gives floor(9.5) = 9.
  const auto& h = as<c::Histogram>(histogram(numbers(0, 10), 5));
  EXPECT_EQ(h.edges, (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(h.counts, (std::vector<std::uint64_t>{2, 2, 2, 2, 3}));
  EXPECT_EQ(h.p50, 5);
  EXPECT_EQ(h.p95, 9);
  EXPECT_EQ(h.p99, 9);
  EXPECT_EQ(h.total_count, 11u);

  const auto& hundred = as<c::Histogram>(histogram(numbers(1, 100)));
  EXPECT_EQ(hundred.p50, 50);
  EXPECT_EQ(hundred.p95, 95);
  EXPECT_EQ(hundred.p99, 99);
  EXPECT_EQ(hundred.counts.size(), 50u);
}

TEST(Histogram, EqualValuesAndBinBounds) {
  // Equal values have no range to divide, so each of the 50 bins gets width 1: the edges run from
  // 7 to 57 and all five values land in the first bin.
  const auto& same = as<c::Histogram>(histogram(column({"7", "7", "7", "7", "7"})));
  ASSERT_EQ(same.edges.size(), 51u);
  EXPECT_EQ(same.edges.front(), 7);
  EXPECT_EQ(same.edges.back(), 57);
  EXPECT_EQ(same.counts.front(), 5u);
  EXPECT_EQ(same.p50, 7);
  EXPECT_EQ(same.p99, 7);
  // The bin count is held between 2 and 5000.
  for (auto [asked, got] : {std::pair<std::uint64_t, std::size_t>{0, 2}, {1, 2}, {10000, 5000}}) {
    EXPECT_EQ(as<c::Histogram>(histogram(numbers(1, 20), asked)).counts.size(), got) << asked;
  }
}

TEST(Histogram, NonFiniteValuesStayOutOfBinsAndPercentiles) {
  // 1e999 is too large for a double and is treated like the infinities. That leaves 1, 2 and 3;
  // the 2 sits on the inner edge and so belongs to the second bin.
  const auto& h = as<c::Histogram>(histogram(column({"1", "NaN", "2", "inf", "-inf", "3", "1e999"}), 2));
  EXPECT_EQ(h.edges, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(h.counts, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(h.total_count, 3u);
  EXPECT_EQ(h.p50, 2);
  EXPECT_EQ(h.p99, 2);
  EXPECT_EQ(message(histogram(column({"nan", "inf"}))), "No values found for Y axis");
}

// A single word among many numbers does not turn the column into categories: 60 rows go in and 59
// are counted. A column of words gives a bar chart instead, with categories in order of first
// appearance.
TEST(Histogram, NumericTestAndCategories) {
  auto rows = numbers(1, 50);
  rows.push_back(row({"word"}));
  for (int i = 0; i < 9; ++i) rows.push_back(row({"5"}));
  EXPECT_EQ(as<c::Histogram>(histogram(rows)).total_count, 59u);

  // "a" and "b" are hexadecimal digits, so words outside a-f stand in.
  const auto& bar = as<c::CategoricalBar>(histogram(column({"y", "x", "y"})));
  EXPECT_EQ(bar.categories, (std::vector<std::string>{"y", "x"}));
  ASSERT_EQ(bar.series.size(), 2u);
  EXPECT_EQ(bar.series[0].label, "Count");
  EXPECT_EQ(bar.series[0].values, (std::vector<double>{2, 1}));
  EXPECT_EQ(bar.series[1].label, "% of total");
  // The share is taken first and then multiplied by 100. The other order, 200 / 3, would round to
  // a different last digit and fail this exact comparison.
  EXPECT_EQ(bar.series[1].values, (std::vector<double>{66.66666666666666, 33.33333333333333}));

  auto g = config(GraphChartType::histogram);
  EXPECT_EQ(message(c::over_rows<c::aggregate_histogram>(numbers(1, 3), g)), "No Y axis configured");
  g.yAxes = {axis("1")};
  EXPECT_EQ(message(c::over_rows<c::aggregate_histogram>({}, g)), "No values found for Y axis");
}

c::GraphDataResult heatmap(const std::vector<m::ResultLine>& rows, std::optional<std::uint64_t> bins = {}) {
  auto g = config(GraphChartType::heatmap2D);
  g.xAxis = axis("$1", "X");
  g.yAxes = {axis("2")};
  g.binCount = bins;
  return c::over_rows<c::aggregate_heatmap2d>(rows, g);
}

TEST(Heatmap, NumericBins) {
  // A row counts only if both its values are finite, so the NaN and inf rows drop out and do not
  // stretch the edges. The grid is indexed by y and then x: (4, 2) goes to z[1][0] because 2 is
  // the lower edge of the upper y bin.
  std::vector<m::ResultLine> rows = {row({"0", "0"}), row({"10", "0"}), row({"10", "4"}), row({"5", "NaN"}),
                                     row({"inf", "1"}), row({"4", "2"})};
  const auto& h = as<c::Heatmap2D>(heatmap(rows, 2));
  EXPECT_EQ(h.x_edges, (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(h.y_edges, (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(h.z, (std::vector<std::vector<std::uint64_t>>{{1, 1}, {1, 1}}));
  EXPECT_TRUE(h.x_labels.empty());
  EXPECT_EQ(h.x_label, "X");
  EXPECT_EQ(h.y_label, "$2");
  // A heat map stops at 1000 bins per axis, below the histogram's limit of 5000.
  EXPECT_EQ(as<c::Heatmap2D>(heatmap(rows, 10000)).z.size(), 1000u);
}

TEST(Heatmap, LabelAxes) {
  // Labels that are numbers sort by value, which puts 10 after 9. The first line of z belongs to y
  // label x, seen once with 9.
  const auto& h = as<c::Heatmap2D>(heatmap({row({"10", "y"}), row({"9", "x"}), row({"2", "y"}), row({"9", "y"})}));
  EXPECT_EQ(h.x_labels, (std::vector<std::string>{"2", "9", "10"}));
  EXPECT_EQ(h.y_labels, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(h.z, (std::vector<std::vector<std::uint64_t>>{{0, 1, 0}, {1, 1, 1}}));
  EXPECT_TRUE(h.x_edges.empty());
  EXPECT_TRUE(h.y_edges.empty());

  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(row({std::to_string(i), "1"}));
  // The empty y value keeps this row out of the grid, hence a total of 20 rather than 21.
  rows.push_back(row({"5", ""}));
  const auto& numeric = as<c::Heatmap2D>(heatmap(rows));
  std::uint64_t total = 0;
  for (const auto& line : numeric.z) for (auto v : line) total += v;
  EXPECT_EQ(total, 20u);
}

TEST(Heatmap, ErrorsAndLabelCap) {
  auto g = config(GraphChartType::heatmap2D);
  // Both axes are missing here, and X is the one reported.
  EXPECT_EQ(message(c::over_rows<c::aggregate_heatmap2d>(numbers(1, 2), g)), "No X axis configured");
  g.xAxis = axis("1");
  EXPECT_EQ(message(c::over_rows<c::aggregate_heatmap2d>(numbers(1, 2), g)), "No Y axis configured");
  EXPECT_EQ(message(heatmap({})), "No data found");

  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 1001; ++i) rows.push_back(row({"w" + std::to_string(i), "y"}));
  EXPECT_EQ(message(heatmap(rows)), "Too many distinct X values for a heat map (more than 1000)");
  // Dropping the last row leaves exactly 1000 distinct labels, which is still allowed.
  rows.pop_back();
  EXPECT_EQ(as<c::Heatmap2D>(heatmap(rows)).x_labels.size(), 1000u);
}

c::GraphDataResult box(const std::vector<m::ResultLine>& rows, bool by_category = false) {
  auto g = config(GraphChartType::boxPlot);
  g.yAxes = {axis(by_category ? "2" : "1")};
  if (by_category) g.xAxis = axis("1");
  return c::over_rows<c::aggregate_boxplot>(rows, g);
}

TEST(BoxPlot, QuartilesWhiskersOutliers) {
  struct Case {
    std::vector<std::string> values;
    double q1, median, q3, min, max;
    std::vector<double> outliers;
  };
  // Quartiles are picked from the sorted values at floor(q * (n - 1)). For 1, 2, 3, 4, 100 that
  // gives 2, 3 and 4; with fences at 1.5 times the quartile distance the upper one is 4 + 3 = 7,
  // so 100 is an outlier and the whisker ends at 4. With two values all three indexes are 0, so 2
  // lies outside a box of zero height.
  const Case cases[] = {
      {{"1", "2", "3", "4", "100"}, 2, 3, 4, 1, 4, {100}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 3, 5, 7, 1, 9, {}},
      {{"2", "1"}, 1, 1, 1, 1, 1, {2}},
      // Values that are not finite are left out of quartiles and outliers.
      {{"nan", "1", "inf", "2", "3", "-inf", "4", "100", "1e999"}, 2, 3, 4, 1, 4, {100}},
  };
  // The loop variable hides the namespace alias c, yet c::BoxPlot below still compiles, because
  // lookup of a name before :: ignores variables.
  for (const auto& c : cases) {
    const auto& p = as<c::BoxPlot>(box(column(c.values)));
    ASSERT_EQ(p.boxes.size(), 1u);
    const auto& b = p.boxes[0];
    EXPECT_EQ(b.label, "All");
    EXPECT_EQ(b.q1, c.q1);
    EXPECT_EQ(b.median, c.median);
    EXPECT_EQ(b.q3, c.q3);
    EXPECT_EQ(b.min, c.min);
    EXPECT_EQ(b.max, c.max);
    EXPECT_EQ(b.outliers, c.outliers);
  }
  // Category c has no numeric value and gets no box; a keeps its box because one of its two values
  // is a number.
  const auto& byCat = as<c::BoxPlot>(box({row({"a", "x"}), row({"b", "1"}), row({"a", "2"}), row({"c", "-"})}, true));
  ASSERT_EQ(byCat.boxes.size(), 2u);
  EXPECT_EQ(byCat.boxes[0].label, "a");
  EXPECT_EQ(byCat.boxes[1].label, "b");
  EXPECT_EQ(message(c::over_rows<c::aggregate_boxplot>({}, config(GraphChartType::boxPlot))), "No Y axis configured");
}

TEST(Bar, CountsSumsAndSeries) {
  auto g = config(GraphChartType::bar);
  EXPECT_EQ(message(c::over_rows<c::aggregate_bar>({}, g)), "No X (category) axis configured");
  g.xAxis = axis("1");
  const auto& counted = as<c::CategoricalBar>(c::over_rows<c::aggregate_bar>(column({"a", "b", "a"}), g));
  EXPECT_EQ(counted.categories, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(counted.series.size(), 1u);
  EXPECT_EQ(counted.series[0].label, "Count");
  EXPECT_EQ(counted.series[0].values, (std::vector<double>{2, 1}));

  // With a Y axis the bars hold sums instead of counts. The word w adds nothing, so a stays at 5.
  g.yAxes = {axis("2")};
  const auto& summed =
      as<c::CategoricalBar>(c::over_rows<c::aggregate_bar>({row({"a", "5"}), row({"a", "w"}), row({"b", "2"})}, g));
  EXPECT_EQ(summed.series[0].label, "Value");
  EXPECT_EQ(summed.series[0].values, (std::vector<double>{5, 2}));

  // A bare $ as Y axis goes back to counting rows. The colour axis splits the counts into one
  // series per colour, each as long as the category list, with 0 where a pair does not occur: b is
  // never red.
  g.yAxes = {axis("$")};
  g.colorAxis = axis("2");
  const auto& colored = as<c::CategoricalBar>(
      c::over_rows<c::aggregate_bar>({row({"a", "red"}), row({"b", "blue"}), row({"a", "blue"})}, g));
  ASSERT_EQ(colored.series.size(), 2u);
  EXPECT_EQ(colored.series[0].label, "red");
  EXPECT_EQ(colored.series[0].values, (std::vector<double>{1, 0}));
  EXPECT_EQ(colored.series[1].label, "blue");
  EXPECT_EQ(colored.series[1].values, (std::vector<double>{1, 1}));

  g.colorAxis.reset();
  // The axis label replaces the default series name, and the series exists even without rows.
  g.yAxes = {axis("", "Hits")};
  const auto& labelled = as<c::CategoricalBar>(c::over_rows<c::aggregate_bar>({}, g));
  EXPECT_TRUE(labelled.categories.empty());
  ASSERT_EQ(labelled.series.size(), 1u);
  EXPECT_EQ(labelled.series[0].label, "Hits");
}

TEST(Timeline, LanesEventsRange) {
  auto g = config(GraphChartType::timeline);
  EXPECT_EQ(message(c::over_rows<c::aggregate_timeline>({}, g)), "No start-time (X) axis configured");
  g.xAxis = axis("1");
  EXPECT_EQ(message(c::over_rows<c::aggregate_timeline>({}, g)), "No end-time axis configured");
  g.endAxis = axis("2");
  // The second row has no numeric start and is dropped. The last one ends before it starts and is
  // kept as it is.
  std::vector<m::ResultLine> rows = {row({"10", "20", "db", "slow"}), row({"x", "9", "db", "-"}),
                                     row({"5", "8", "web", "ok"}), row({"30", "25", "db", "ok"})};
  const auto& plain = as<c::Timeline>(c::over_rows<c::aggregate_timeline>(rows, g));
  ASSERT_EQ(plain.lanes.size(), 1u);
  EXPECT_EQ(plain.lanes[0].label, "Events");
  ASSERT_EQ(plain.lanes[0].events.size(), 3u);
  EXPECT_EQ(plain.lanes[0].events[2].start, 30);
  EXPECT_EQ(plain.lanes[0].events[2].end, 25);
  EXPECT_FALSE(plain.lanes[0].events[0].colorLabel);
  // The range runs from the smallest start to the largest end. The start at 30 therefore does not
  // raise x_max above 25.
  EXPECT_EQ(plain.x_min, 5);
  EXPECT_EQ(plain.x_max, 25);

  g.laneAxis = axis("3");
  g.colorAxis = axis("4");
  const auto& laned = as<c::Timeline>(c::over_rows<c::aggregate_timeline>(rows, g));
  ASSERT_EQ(laned.lanes.size(), 2u);
  EXPECT_EQ(laned.lanes[0].label, "db");
  EXPECT_EQ(laned.lanes[0].events.size(), 2u);
  EXPECT_EQ(laned.lanes[1].label, "web");
  EXPECT_EQ(laned.lanes[0].events[0].label, "slow");
  EXPECT_EQ(laned.lanes[0].events[0].colorLabel, "slow");

  // No row yields an event, so the range falls back to 0 and 0.
  const auto& empty = as<c::Timeline>(c::over_rows<c::aggregate_timeline>(column({"zz"}), g));
  EXPECT_TRUE(empty.lanes.empty());
  EXPECT_EQ(empty.x_min, 0);
  EXPECT_EQ(empty.x_max, 0);
}

}  // namespace

namespace {

// Beyond the value cap the histogram walks the rows again; its answer must
// not differ from the one that held every value.
TEST(Histogram, CappedWalksGiveTheSameAnswer) {
  // The seed is fixed so that a failure can be repeated. The lognormal numbers may differ between
  // standard libraries, which does no harm, as both results are computed from the same rows.
  std::mt19937_64 rng(7);
  std::vector<std::vector<std::string>> sets;
  std::vector<std::string> skewed, mixed, equal, spread;
  std::lognormal_distribution<double> ln(2.0, 1.5);
  for (int i = 0; i < 5000; ++i) skewed.push_back(std::to_string(ln(rng)));
  // The cast comes before the subtraction because the generator's result is unsigned and 0 - 3
  // would wrap. The values from -3 to 3 repeat often, so many ties surround each percentile.
  for (int i = 0; i < 3000; ++i) mixed.push_back(std::to_string(static_cast<int>(rng() % 7) - 3));
  for (int i = 0; i < 2000; ++i) equal.push_back("42.5");
  for (int i = 0; i < 3000; ++i) {
    // A third of the values crowd close to zero between two huge extremes, so nearly the whole
    // range is empty.
    spread.push_back(i % 3 == 0 ? "1e300" : (i % 3 == 1 ? "-1e300" : std::to_string(rng() % 1000) + "e-300"));
  }
  mixed.push_back("nan");
  mixed.push_back("-inf");
  for (const auto* set : {&skewed, &mixed, &equal, &spread}) {
    for (std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{999}}) {
      auto g = config(GraphChartType::histogram);
      g.yAxes = {axis("1")};
      g.binCount = 17;
      g.sampleLimit = limit;
      const auto rows = column(*set);
      const c::VectorRowSource source(rows);
      const auto whole = dump(c::aggregate_histogram(source, g));
      // Each cap is below the size of every set and below the sample limit of 999, so no set fits
      // under it.
      for (std::uint64_t cap : {1, 16, 700}) {
        EXPECT_EQ(dump(c::aggregate_histogram_capped(source, g, cap)), whole) << "cap " << cap;
      }
    }
  }
}

}  // namespace

namespace {

TEST(Heatmap, CappedWalkGivesTheSameGrid) {
  std::mt19937_64 rng(3);
  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 2000; ++i) {
    rows.push_back(row({std::to_string(static_cast<double>(rng() % 1000) / 7.0), std::to_string(rng() % 13),}));
  }
  // A row that is not finite must be left out by the capped walk as well.
  rows.push_back(row({"inf", "1"}));
  auto g = config(GraphChartType::heatmap2D);
  g.xAxis = axis("1");
  g.yAxes = {axis("2")};
  g.binCount = 9;
  const c::VectorRowSource source(rows);
  const auto whole = dump(c::aggregate_heatmap2d(source, g));
  for (std::uint64_t cap : {1, 100}) EXPECT_EQ(dump(c::aggregate_heatmap2d_capped(source, g, cap)), whole) << cap;
}

}  // namespace

namespace {

// Beyond the value cap the box plot narrows each category's quartiles on
// further walks; its boxes must not differ from those that held every value.
TEST(BoxPlot, CappedWalksGiveTheSameBoxes) {
  std::mt19937_64 rng(11);
  std::lognormal_distribution<double> ln(1.0, 2.0);
  std::vector<m::ResultLine> rows;
  for (int i = 0; i < 4000; ++i) {
    // The categories differ in size, 800 rare rows against 1600 each of odd and even, with a nan
    // in every 97th row.
    const char* cat = i % 5 == 0 ? "rare" : (i % 2 ? "odd" : "even");
    rows.push_back(row({cat, i % 97 == 0 ? "nan" : std::to_string(ln(rng))}));
  }
  rows.push_back(row({"lonely", "5"}));
  // One category has a single value and this one has no number at all; both must come out alike
  // with and without a cap.
  rows.push_back(row({"text", "n/a"}));
  for (bool by_category : {false, true}) {
    auto g = config(GraphChartType::boxPlot);
    g.yAxes = {axis("2")};
    if (by_category) g.xAxis = axis("1");
    const c::VectorRowSource source(rows);
    const auto whole = dump(c::aggregate_boxplot(source, g));
    // Makes sure that the reference really is a box plot dump, since two equal error results would
    // also compare as the same.
    ASSERT_NE(whole.find("outliers"), std::string::npos);
    for (std::uint64_t cap : {1, 50, 3000}) {
      EXPECT_EQ(dump(c::aggregate_boxplot_capped(source, g, cap)), whole) << "cap " << cap << " by " << by_category;
    }
  }
}

}  // namespace
