// Timeline: one event per row from a start and an end number, grouped into
// lanes in order of first appearance, with the overall range; over the
// columns of rows held in memory where it can.
#include <limits>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/held_charts.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

GraphDataResult aggregate_timeline(const RowSource& rows, const model::GraphConfig& config) {
  if (!config.xAxis) return graph_error("No start-time (X) axis configured");
  if (!config.endAxis) return graph_error("No end-time axis configured");
  if (const auto held = rows.held()) {
    if (auto done = held_timeline(*held, config)) return std::move(*done);
  }
  Timeline t;
  TextMap<std::uint32_t> index;
  std::vector<std::string> lane_names;
  constexpr double kMax = std::numeric_limits<double>::max();
  double lo = kMax, hi = -kMax;
  rows.for_each(config.sampleLimit.value_or(0), [&](const model::ResultLine& row) {
    auto start = graph_parse_f64(graph_capture_value(row, config.xAxis->captureRef));
    auto end = graph_parse_f64(graph_capture_value(row, config.endAxis->captureRef));
    if (!start || !end) return;
    std::string_view lane = config.laneAxis ? graph_capture_value(row, config.laneAxis->captureRef) : "Events";
    const std::uint32_t l = index_of(index, lane_names, lane);
    if (t.lanes.size() < lane_names.size()) t.lanes.push_back({lane_names.back(), {}});
    TimelineEvent ev{*start, *end, {}, std::nullopt};
    if (config.colorAxis) {
      ev.label = graph_capture_value(row, config.colorAxis->captureRef);
      ev.colorLabel = ev.label;
    }
    t.lanes[l].events.push_back(std::move(ev));
    if (*start < lo) lo = *start;
    if (*end > hi) hi = *end;
  });
  t.x_min = lo == kMax ? 0.0 : lo;
  t.x_max = hi == -kMax ? 0.0 : hi;
  return t;
}

}  // namespace regex_analysis::charts
