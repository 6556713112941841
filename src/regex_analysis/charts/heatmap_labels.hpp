// What both roads of the heat map share: the axis titles and the order of
// the labels of a text grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/table_config.hpp"

namespace regex_analysis::charts {

// The axis's label, or its reference with one leading "$".
std::string axis_title(const model::GraphAxisConfig& axis);

// The configuration with each unlabelled axis titled, as the chart panel
// shows it, by the header of the table column with the same reference
// (leading "$" aside).
model::GraphConfig titled_by_columns(model::GraphConfig config, const std::optional<model::TableConfig>& table);

// Labels ascending: numbers by value, then numeric labels without a value
// order (NaN) in first-appearance order, then words in byte order. Answers
// the permutation: sorted position -> first-appearance index.
std::vector<std::uint32_t> label_order(const std::vector<std::string>& labels);

// The error of an axis ("X" or "Y") with more distinct labels than a grid takes.
std::string too_many_labels(const char* axis);

}  // namespace regex_analysis::charts
