// The chart-type names that agents use ("histogram", "heatmap2d", ...),
// read exactly and with letter case into the model's chart type.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "regex_analysis/model/graph_config.hpp"

namespace mcp::tools {

// "Unknown chart_type '{}'. Valid: ..." for any other text.
std::expected<regex_analysis::model::GraphChartType, std::string> parse_chart_type(std::string_view name);

}  // namespace mcp::tools
