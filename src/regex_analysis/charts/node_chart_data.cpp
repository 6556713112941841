// Chart data of a graph node, and the line, scatter and cdf series.
#include "regex_analysis/charts/node_chart_data.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/heatmap_labels.hpp"
#include "regex_analysis/charts/held_charts.hpp"
#include "regex_analysis/charts/spilled_cells.hpp"

namespace regex_analysis::charts {

namespace {

using model::GraphChartType;

// Passes rows through and remembers whether reading them failed.
class CheckedSource final : public RowSource {
 public:
  explicit CheckedSource(const RowSource& inner) : inner_(inner) {}
  std::uint64_t size() const override { return inner_.size(); }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override {
    const bool ok = inner_.for_each(sampleLimit, visit);
    // Only the first failure keeps its text. A later walk that also fails leaves error_ as it is,
    // so the caller learns what went wrong first.
    if (!ok && !failed_) error_ = inner_.read_error(), failed_ = true;
    return ok;
  }
  bool random_access() const override { return inner_.random_access(); }
  // A range read has no result to check, so failed_ can only be set through for_each.
  void for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                 const RowVisitor& visit) const override {
    inner_.for_range(sampleLimit, from, to, visit);
  }
  // This and coded_cells have to be forwarded: the base class answers none for both, which would
  // hide in-memory rows and coded columns from the chart code behind this wrapper.
  std::optional<HeldRows> held() const override { return inner_.held(); }
  const tables::TextColumn* coded_cells(std::string_view reference) const override {
    return inner_.coded_cells(reference);
  }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  const RowSource& inner_;
  // Mutable because for_each is const. It is written without a lock, so for_each must not run on
  // several threads at once.
  mutable bool failed_ = false;
  mutable std::string error_;
};

GraphDataResult dispatch(const RowSource& rows, const model::GraphConfig& config) {
  switch (config.chartType) {
    case GraphChartType::bar:
    case GraphChartType::stackedBar: return aggregate_bar(rows, config);
    case GraphChartType::histogram: return aggregate_histogram(rows, config);
    case GraphChartType::boxPlot: return aggregate_boxplot(rows, config);
    case GraphChartType::heatmap2D: return aggregate_heatmap2d(rows, config);
    case GraphChartType::timeline: return aggregate_timeline(rows, config);
    case GraphChartType::line:
    case GraphChartType::scatter:
    case GraphChartType::cdf: break;
  }
  // These checks come before the calls below because build_line_series dereferences xAxis and
  // build_cdf takes yAxes.front(). A cdf without an X axis is answered here too, although
  // build_cdf reads only the first Y axis. The types returned above never reach them.
  if (!config.xAxis) return graph_error("No X axis configured");
  if (config.yAxes.empty()) return graph_error("No Y axes configured");
  if (config.chartType == GraphChartType::cdf) return build_cdf(rows, config);
  return build_line_series(rows, config);
}

}  // namespace

GraphDataResult build_line_series(const RowSource& rows, const model::GraphConfig& config) {
  if (const auto held = rows.held()) {
    // An empty answer means the held rows could not serve this configuration, and the row walk
    // below builds the series instead.
    if (auto done = held_line_series(*held, config)) return std::move(*done);
  }
  LineSeries out;
  PointList xs;
  std::vector<PointList> ys(config.yAxes.size());
  rows.for_each(config.sampleLimit.value_or(0), [&](const model::ResultLine& row) {
    // X decides whether a row counts: when it does not parse, the row is left out of every series.
    // A Y that does not parse becomes 0.0 instead, so xs and each ys[i] stay equally long and
    // index k means the same row in all of them. X 3 with an unparsed Y gives the point (3, 0).
    auto x = graph_parse_f64(graph_capture_value(row, config.xAxis->captureRef));
    if (!x) return;
    xs.push_back(*x);
    for (std::size_t i = 0; i < config.yAxes.size(); ++i) {
      ys[i].push_back(graph_parse_f64(graph_capture_value(row, config.yAxes[i].captureRef)).value_or(0.0));
    }
  });
  for (std::size_t i = 0; i < config.yAxes.size(); ++i) {
    // Each series gets its own copy of xs, while ys[i] is moved because nothing reads it
    // afterwards.
    out.series.push_back({axis_title(config.yAxes[i]), xs, std::move(ys[i])});
  }
  out.x_label = axis_title(*config.xAxis);
  return out;
}

// Charts the first Y axis alone. Values that do not parse are skipped after sampling, so the
// percentages are shares of the parsed values, not of the rows.
GraphDataResult build_cdf(const RowSource& rows, const model::GraphConfig& config) {
  const auto& axis = config.yAxes.front();
  PointList values;
  rows.for_each(config.sampleLimit.value_or(0), [&](const model::ResultLine& row) {
    if (auto v = graph_parse_f64(graph_capture_value(row, axis.captureRef))) values.push_back(*v);
  });
  // Sorting needs a consistent order for every pair of doubles, which plain < does not give once a
  // NaN is among them.
  std::stable_sort(values.begin(), values.end(), total_order_less);
  const std::size_t n = values.size();
  PointList ys(n);
  // The k-th smallest value gets k / n percent: four values give 25, 50 and 75 here and 100 on the
  // next line. Equal values keep a point each.
  for (std::size_t k = 1; k < n; ++k) ys[k - 1] = (static_cast<double>(k) / static_cast<double>(n)) * 100.0;
  // The guard matters for an empty list, where n - 1 would wrap around.
  if (n > 0) ys[n - 1] = 100.0;
  LineSeries out;
  out.series.push_back({axis_title(axis), std::move(values), std::move(ys)});
  out.x_label = "Value";
  return out;
}

std::expected<GraphDataResult, std::string> chart_rows(const RowSource& rows, const model::GraphConfig& config) {
  CheckedSource checked(rows);
  GraphDataResult r = dispatch(checked, config);
  // Asked only after dispatch has walked the rows. A chart built from a read that broke off covers
  // just part of them, so it is dropped in favour of the error text.
  if (checked.failed()) return std::unexpected(checked.error());
  return r;
}

std::expected<GraphDataResult, std::string> compute_graph_data_for_node(const model::RegexTree& tree,
                                                                        const std::string& nodeId) {
  const model::RegexNode* node = tree.node(nodeId);
  if (!node) return std::unexpected(fmt::format("Node '{}' not found", nodeId));
  if (node->nodeKind != model::NodeKind::graph) return std::unexpected(std::string("Node is not a graph node"));
  // Answered as a chart result, not as an unexpected error, and before the parent is looked up: a
  // node lacking both configuration and parent reports the configuration.
  if (!node->graphConfig) return graph_error("No graph configuration set");
  if (!node->parentId) return std::unexpected(std::string("Graph node has no parent"));
  const model::RegexNode* parent = tree.node(*node->parentId);
  if (!parent) return std::unexpected(fmt::format("Parent node '{}' not found", *node->parentId));
  const model::GraphConfig config = titled_by_columns(*node->graphConfig, parent->tableConfig);
  // A histogram or box plot of spilled rows reads the cells it needs from
  // columns held with the spill handle.
  if (parent->spill && parent->nodeKind != model::NodeKind::llmHistory && !config.yAxes.empty() &&
      (config.chartType == model::GraphChartType::histogram || config.chartType == model::GraphChartType::boxPlot)) {
    // The list has to name every reference the aggregation reads, because the rows of a cell
    // source carry no other cells. For a box plot that includes the X axis when one is set.
    std::vector<std::string> refs{config.yAxes.front().captureRef};
    if (config.chartType == model::GraphChartType::boxPlot && config.xAxis) refs.push_back(config.xAxis->captureRef);
    // Null when the cells cannot be held, for instance because the spill has a view order. The
    // chart then reads whole rows below.
    if (auto cells = spilled_cell_source(*parent->spill, refs)) return chart_rows(*cells, config);
  }
  auto rows = node_row_source(*parent);
  return chart_rows(*rows, config);
}

}  // namespace regex_analysis::charts
