// Box plot: per category the quartiles (by index, no interpolation),
// whiskers at 1.5 times the spread and the outliers beyond them.
#include <algorithm>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

namespace {

double quartile(const std::vector<double>& sorted, double p) {
  const std::size_t n = sorted.size();
  auto idx = static_cast<std::size_t>(static_cast<double>(n - 1) * p);
  return sorted[std::min(idx, n - 1)];
}

BoxData box_of(std::string label, std::vector<double>& values) {
  std::stable_sort(values.begin(), values.end(), total_order_less);
  BoxData b;
  b.label = std::move(label);
  b.q1 = quartile(values, 0.25);
  b.median = quartile(values, 0.5);
  b.q3 = quartile(values, 0.75);
  const double spread = (b.q3 - b.q1) * 1.5;
  const double lower = b.q1 - spread, upper = b.q3 + spread;
  bool any_inlier = false;
  for (double v : values) {
    if (v >= lower && v <= upper) {
      if (!any_inlier) b.min = v, b.max = v, any_inlier = true;
      b.min = std::min(b.min, v);
      b.max = std::max(b.max, v);
    } else if (v < lower || v > upper) {
      b.outliers.push_back(v);
    }
  }
  if (!any_inlier) {
    b.min = values.front();
    b.max = values.back();
  }
  return b;
}

}  // namespace

GraphDataResult aggregate_boxplot(const RowSource& rows, const model::GraphConfig& config) {
  if (config.yAxes.empty()) return graph_error("No Y axis configured");
  const std::string& yref = config.yAxes.front().captureRef;
  TextMap<std::uint32_t> index;
  std::vector<std::string> categories;
  std::vector<std::vector<double>> values;
  rows.for_each(config.sampleLimit.value_or(0), [&](const model::ResultLine& row) {
    std::string_view cat = config.xAxis ? graph_capture_value(row, config.xAxis->captureRef) : "All";
    const std::uint32_t c = index_of(index, categories, cat);
    if (values.size() < categories.size()) values.resize(categories.size());
    if (auto d = graph_parse_f64(graph_capture_value(row, yref))) values[c].push_back(*d);
  });
  BoxPlot plot;
  for (std::size_t c = 0; c < categories.size(); ++c) {
    if (values[c].empty()) continue;
    plot.boxes.push_back(box_of(std::move(categories[c]), values[c]));
  }
  return plot;
}

}  // namespace regex_analysis::charts
