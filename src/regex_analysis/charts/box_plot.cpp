// Box plot: per category the quartiles (by index, no interpolation),
// whiskers at 1.5 times the spread and the outliers beyond them. Values that
// are not finite are left out. Up to a cap the values are held; beyond it
// the quartiles of each category are narrowed on further walks of the rows
// and a last walk finds the whisker ends and the outliers, so memory follows
// the categories and the outliers, not the rows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/rank_select.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr double kQuartiles[] = {0.25, 0.5, 0.75};

std::uint64_t quartile_rank(std::uint64_t n, double p) {
  return std::min(static_cast<std::uint64_t>(static_cast<double>(n - 1) * p), n - 1);
}

// The whisker ends and outliers of one category once its quartiles are known.
struct Whiskers {
  double lower = 0, upper = 0;
  bool any_inlier = false;
  void take(BoxData& b, double v) {
    if (v >= lower && v <= upper) {
      if (!any_inlier) b.min = v, b.max = v, any_inlier = true;
      b.min = std::min(b.min, v);
      b.max = std::max(b.max, v);
    } else {
      b.outliers.push_back(v);
    }
  }
};

Whiskers whiskers_of(const BoxData& b) {
  const double spread = (b.q3 - b.q1) * 1.5;
  return Whiskers{b.q1 - spread, b.q3 + spread, false};
}

BoxData box_of(std::string label, std::vector<double>& values) {
  std::stable_sort(values.begin(), values.end(), total_order_less);
  BoxData b;
  b.label = std::move(label);
  b.q1 = values[quartile_rank(values.size(), 0.25)];
  b.median = values[quartile_rank(values.size(), 0.5)];
  b.q3 = values[quartile_rank(values.size(), 0.75)];
  Whiskers w = whiskers_of(b);
  for (double v : values) w.take(b, v);
  if (!w.any_inlier) {
    b.min = values.front();
    b.max = values.back();
  }
  return b;
}

struct Category {
  std::uint64_t count = 0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  std::vector<double> held;
};

}  // namespace

GraphDataResult aggregate_boxplot(const RowSource& rows, const model::GraphConfig& config) {
  return aggregate_boxplot_capped(rows, config, kBoxPlotValueCap);
}

GraphDataResult aggregate_boxplot_capped(const RowSource& rows, const model::GraphConfig& config,
                                         std::uint64_t valueCap) {
  if (config.yAxes.empty()) return graph_error("No Y axis configured");
  const std::string& yref = config.yAxes.front().captureRef;
  const std::uint64_t limit = config.sampleLimit.value_or(0);
  TextMap<std::uint32_t> index;
  std::vector<std::string> labels;
  std::vector<Category> categories;
  std::uint64_t held = 0;
  bool overflow = false;
  auto category_of = [&](const model::ResultLine& row) -> std::string_view {
    return config.xAxis ? graph_capture_value(row, config.xAxis->captureRef) : std::string_view("All");
  };
  // Calls `visit(category, value)` for every finite value of the walk.
  auto walk_values = [&](const auto& visit) {
    return rows.for_each(limit, [&](const model::ResultLine& row) {
      auto d = graph_parse_f64(graph_capture_value(row, yref));
      if (!d || !std::isfinite(*d)) return;
      auto it = index.find(category_of(row));
      if (it != index.end()) visit(it->second, *d);
    });
  };

  rows.for_each(limit, [&](const model::ResultLine& row) {
    const std::uint32_t c = index_of(index, labels, category_of(row));
    if (categories.size() < labels.size()) categories.resize(labels.size());
    auto d = graph_parse_f64(graph_capture_value(row, yref));
    if (!d || !std::isfinite(*d)) return;
    Category& cat = categories[c];
    ++cat.count;
    cat.lo = std::min(cat.lo, *d);
    cat.hi = std::max(cat.hi, *d);
    if (held < valueCap) {
      cat.held.push_back(*d);
      ++held;
    } else {
      overflow = true;
    }
  });

  BoxPlot plot;
  if (!overflow) {
    for (std::size_t c = 0; c < categories.size(); ++c)
      if (categories[c].count > 0) plot.boxes.push_back(box_of(std::move(labels[c]), categories[c].held));
    return plot;
  }

  // Too many to hold: each category's quartiles by narrowing walks.
  for (auto& cat : categories) std::vector<double>().swap(cat.held);
  std::vector<std::uint32_t> shown;
  std::vector<BoxData> boxes;
  for (std::uint32_t c = 0; c < categories.size(); ++c) {
    const Category& cat = categories[c];
    if (cat.count == 0) continue;
    std::vector<std::uint64_t> ranks;
    for (double p : kQuartiles) ranks.push_back(quartile_rank(cat.count, p));
    auto walk = [&](const ValueVisitor& visit) {
      return walk_values([&](std::uint32_t of, double v) {
        if (of == c) visit(v);
      });
    };
    const auto q = select_ranks(walk, cat.count, cat.lo, cat.hi, ranks, valueCap, [](double) {});
    if (q.size() != 3) return graph_error("No values found for Y axis");  // the rows could not be read again
    BoxData b;
    b.label = labels[c];
    b.q1 = q[0];
    b.median = q[1];
    b.q3 = q[2];
    shown.push_back(c);
    boxes.push_back(std::move(b));
  }
  std::vector<std::int64_t> slot(categories.size(), -1);
  std::vector<Whiskers> whiskers;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    slot[shown[i]] = static_cast<std::int64_t>(i);
    whiskers.push_back(whiskers_of(boxes[i]));
  }
  const bool read = walk_values([&](std::uint32_t c, double v) {
    if (slot[c] >= 0) whiskers[static_cast<std::size_t>(slot[c])].take(boxes[static_cast<std::size_t>(slot[c])], v);
  });
  if (!read) return graph_error("No values found for Y axis");  // the rows could not be read again
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    auto& b = boxes[i];
    std::stable_sort(b.outliers.begin(), b.outliers.end(), total_order_less);
    if (!whiskers[i].any_inlier) {
      b.min = categories[shown[i]].lo;
      b.max = categories[shown[i]].hi;
    }
    plot.boxes.push_back(std::move(b));
  }
  return plot;
}

}  // namespace regex_analysis::charts
