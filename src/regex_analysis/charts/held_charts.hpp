// The heat map, the bar, the timeline and the line series over the columns
// of a node's rows held in memory, on all cores, each answering what its
// walk over the rows answers. Called after the configuration was checked;
// none where the columns cannot serve (too many distinct texts to code),
// and the rows are then walked.
#pragma once

#include <optional>
#include <string>

#include "regex_analysis/charts/graph_data.hpp"
#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/graph_config.hpp"

namespace regex_analysis::charts {

// With an X axis, a Y axis and at least one sampled row.
std::optional<GraphDataResult> held_heatmap(const HeldRows& held, const model::GraphConfig& config);
// With an X axis; `value` is the value reference (none: rows are counted)
// and `label` the default series label.
std::optional<GraphDataResult> held_bar(const HeldRows& held, const model::GraphConfig& config,
                                        const std::string* value, const std::string& label);
// With an X axis and an end axis.
std::optional<GraphDataResult> held_timeline(const HeldRows& held, const model::GraphConfig& config);
// With an X axis and at least one Y axis.
std::optional<GraphDataResult> held_line_series(const HeldRows& held, const model::GraphConfig& config);

}  // namespace regex_analysis::charts
