// The configuration of a chart node: chart type, axes, bin count, sample
// limit and scale flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace regex_analysis::model {

enum class GraphChartType : std::uint8_t {
  line, scatter, bar, stackedBar, histogram, cdf, boxPlot, heatmap2D, timeline
};

struct GraphAxisConfig {
  std::string captureRef;
  std::optional<std::string> label;
  bool operator==(const GraphAxisConfig&) const = default;
};

struct GraphConfig {
  GraphChartType chartType = GraphChartType::line;
  std::optional<std::string> title;
  std::optional<GraphAxisConfig> xAxis;
  std::vector<GraphAxisConfig> yAxes;
  std::optional<GraphAxisConfig> colorAxis;
  std::optional<GraphAxisConfig> endAxis;
  std::optional<GraphAxisConfig> laneAxis;
  std::optional<std::uint64_t> binCount;
  std::optional<std::uint64_t> sampleLimit;  // 0 or absent: every row
  bool logScaleX = false;
  bool logScaleY = false;
  bool operator==(const GraphConfig&) const = default;
};

}  // namespace regex_analysis::model
