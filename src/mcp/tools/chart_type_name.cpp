/*
 * Turns a chart type name into the model's enum value by searching a constant table from top to
 * bottom.
 */
#include "mcp/tools/chart_type_name.hpp"

#include <utility>

#include <fmt/format.h>

namespace mcp::tools {

std::expected<regex_analysis::model::GraphChartType, std::string> parse_chart_type(std::string_view name) {
  using enum regex_analysis::model::GraphChartType;
  // Text and enumerator differ for "heatmap2d", which gives heatmap2D. A new type needs an entry
  // here, in the message below and in the chart_type schema.
  static constexpr std::pair<std::string_view, regex_analysis::model::GraphChartType> kNames[] = {
      {"line", line},       {"scatter", scatter}, {"bar", bar},           {"stackedBar", stackedBar},
      {"histogram", histogram}, {"cdf", cdf},     {"boxPlot", boxPlot},   {"heatmap2d", heatmap2D},
      {"timeline", timeline},
  };
  for (const auto& [text, type] : kNames)
    if (text == name) return type;
  return std::unexpected(fmt::format(
      "Unknown chart_type '{}'. Valid: histogram, line, scatter, bar, stackedBar, cdf, boxPlot, heatmap2d, timeline",
      name));
}

}  // namespace mcp::tools
