// Bar chart: per category (X text) the sum of a value or the number of rows,
// split into series by an optional colour text; categories and series in
// order of first appearance. Rows held in memory are summed over their
// columns instead.
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/held_charts.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

GraphDataResult aggregate_bar(const RowSource& rows, const model::GraphConfig& config) {
  if (!config.xAxis) return graph_error("No X (category) axis configured");
  const model::GraphAxisConfig* y = config.yAxes.empty() ? nullptr : &config.yAxes.front();
  const bool has_value = y && !y->captureRef.empty() && y->captureRef != "$";
  const std::string default_label = (y && y->label) ? *y->label : (has_value ? "Value" : "Count");
  if (const auto held = rows.held()) {
    if (auto done = held_bar(*held, config, has_value ? &y->captureRef : nullptr, default_label)) return std::move(*done);
  }

  TextMap<std::uint32_t> cat_index, series_index;
  CategoricalBar bar;
  std::vector<std::string> series_names;
  std::vector<std::vector<double>> sums;  // [series][category]
  if (!config.colorAxis) {
    series_names.push_back(default_label);
    sums.emplace_back();
  }
  rows.for_each(config.sampleLimit.value_or(0), [&](const model::ResultLine& row) {
    const std::uint32_t c = index_of(cat_index, bar.categories, graph_capture_value(row, config.xAxis->captureRef));
    std::uint32_t s = 0;
    if (config.colorAxis) {
      s = index_of(series_index, series_names, graph_capture_value(row, config.colorAxis->captureRef));
      if (sums.size() < series_names.size()) sums.resize(series_names.size());
    }
    double amount = 1;
    if (has_value) amount = graph_parse_f64(graph_capture_value(row, y->captureRef)).value_or(0.0);
    auto& line = sums[s];
    if (line.size() <= c) line.resize(c + 1, 0.0);
    line[c] += amount;
  });
  if (series_names.empty()) {
    series_names.push_back(default_label);
    sums.emplace_back();
  }
  for (std::size_t s = 0; s < series_names.size(); ++s) {
    sums[s].resize(bar.categories.size(), 0.0);
    bar.series.push_back({std::move(series_names[s]), std::move(sums[s])});
  }
  return bar;
}

}  // namespace regex_analysis::charts
