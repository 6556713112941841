// The chart data of a graph node: its parent's rows (table-view order, or
// the spill store in pages) charted by the node's configuration. Line,
// scatter and cdf series are built here; the other types go to the
// aggregations.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/charts/graph_data.hpp"
#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::charts {

// Errors only for a node that cannot be charted at all: "Node '{}' not
// found", "Node is not a graph node", "Graph node has no parent", "Parent
// node '{}' not found", and the spill store's text when the parent's
// spilled rows cannot be read. Chart problems answer a graphError record.
std::expected<GraphDataResult, std::string> compute_graph_data_for_node(const model::RegexTree& tree,
                                                                        const std::string& nodeId);

// The chart of `config` over `rows`; a failed read of the rows answers the
// spill store's error text.
std::expected<GraphDataResult, std::string> chart_rows(const RowSource& rows, const model::GraphConfig& config);

// Line/scatter series and the cumulative distribution.
GraphDataResult build_line_series(const RowSource& rows, const model::GraphConfig& config);
GraphDataResult build_cdf(const RowSource& rows, const model::GraphConfig& config);

}  // namespace regex_analysis::charts
