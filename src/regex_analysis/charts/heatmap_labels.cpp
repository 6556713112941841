// Axis titles and label order of the heat map.
#include "regex_analysis/charts/heatmap_labels.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "regex_analysis/charts/aggregations.hpp"

#include "regex_analysis/charts/chart_values.hpp"

namespace regex_analysis::charts {

std::string axis_title(const model::GraphAxisConfig& axis) {
  if (axis.label) return *axis.label;
  // "user" becomes "$user", while "$user" and "$$user" stay as they are; an empty reference gives
  // "$".
  return axis.captureRef.starts_with('$') ? axis.captureRef : "$" + axis.captureRef;
}

namespace {

// Drops every leading "$", so "$a" and "a" compare equal. The result views the caller's text and
// must not outlive it.
std::string_view bare_ref(std::string_view ref) {
  while (ref.starts_with('$')) ref.remove_prefix(1);
  return ref;
}

}  // namespace

model::GraphConfig titled_by_columns(model::GraphConfig config, const std::optional<model::TableConfig>& table) {
  if (!table) return config;
  auto title = [&](std::optional<model::GraphAxisConfig>& axis) {
    // A reference that is empty or only "$" is skipped, or it would take the header of a column
    // whose reference is just as bare.
    if (!axis || axis->label || bare_ref(axis->captureRef).empty()) return;
    for (const auto& column : table->columns)
      if (bare_ref(column.captureRef) == bare_ref(axis->captureRef)) {
        axis->label = column.header;
        return;
      }
  };
  title(config.xAxis);
  title(config.colorAxis);
  for (auto& y : config.yAxes) {
    // The lambda takes an optional, so the axis is moved into one and back; it never empties it.
    std::optional<model::GraphAxisConfig> one(std::move(y));
    title(one);
    y = std::move(*one);
  }
  return config;
}

// For example {"b", "10", "2", "a"} gives {2, 1, 3, 0}.
std::vector<std::uint32_t> label_order(const std::vector<std::string>& labels) {
  struct Key {
    int group;
    double number;
  };
  std::vector<Key> keys;
  keys.reserve(labels.size());
  for (const auto& l : labels) {
    auto d = graph_parse_f64(l);
    if (!d) keys.push_back({2, 0});
    else if (std::isnan(*d)) keys.push_back({1, 0});
    else keys.push_back({0, *d});
  }
  std::vector<std::uint32_t> order(labels.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // NaN needs its own group: compared by < among numbers it would break the strict weak ordering
  // the sort requires. Stability keeps equal numbers, such as "1" and "1.0", in first-appearance
  // order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (keys[a].group != keys[b].group) return keys[a].group < keys[b].group;
    if (keys[a].group == 0) return keys[a].number < keys[b].number;
    if (keys[a].group == 2) return labels[a] < labels[b];
    return false;
  });
  return order;
}

std::string too_many_labels(const char* axis) {
  return fmt::format("Too many distinct {} values for a heat map (more than {})", axis, kMaxHeatmapLabels);
}

}  // namespace regex_analysis::charts
