// The default name of a chart of each type: the summary of a graph node
// that has no title of its own.
#pragma once

#include <string_view>

#include "regex_analysis/model/graph_config.hpp"

namespace regex_analysis::charts {

constexpr std::string_view default_chart_name(model::GraphChartType type) {
  using enum model::GraphChartType;
  switch (type) {
    case line: return "Line Chart";
    case scatter: return "Scatter Plot";
    case bar: return "Bar Chart";
    case stackedBar: return "Stacked Bar";
    case histogram: return "Histogram";
    case cdf: return "CDF";
    case boxPlot: return "Box Plot";
    case heatmap2D: return "Heatmap";
    case timeline: return "Timeline";
  }
  return "Chart";
}

}  // namespace regex_analysis::charts
