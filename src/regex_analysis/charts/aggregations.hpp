// The aggregations of the chart types that bin or group values: histogram,
// heat map, bar, box plot and timeline. Each walks the rows once (thinned to
// the configuration's sample limit) and answers chart data, never a failure.
#pragma once

#include <cstdint>
#include <vector>

#include "regex_analysis/charts/graph_data.hpp"
#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/graph_config.hpp"

namespace regex_analysis::charts {

// Bounds of the bin counts and of the distinct labels per heat-map axis.
inline constexpr std::uint64_t kDefaultBinCount = 50;
inline constexpr std::uint64_t kMaxHistogramBins = 5000;
inline constexpr std::uint64_t kMaxHeatmapBins = 1000;
inline constexpr std::uint64_t kMaxHeatmapLabels = 1000;

GraphDataResult aggregate_histogram(const RowSource& rows, const model::GraphConfig& config);
// The histogram holding at most `valueCap` values at once: beyond that it
// walks the rows again to bin them and to narrow the percentiles.
GraphDataResult aggregate_histogram_capped(const RowSource& rows, const model::GraphConfig& config,
                                           std::uint64_t valueCap);
inline constexpr std::uint64_t kHistogramValueCap = std::uint64_t{1} << 25;
GraphDataResult aggregate_heatmap2d(const RowSource& rows, const model::GraphConfig& config);
// The heat map holding at most `pairCap` numeric pairs at once.
GraphDataResult aggregate_heatmap2d_capped(const RowSource& rows, const model::GraphConfig& config,
                                           std::uint64_t pairCap);
inline constexpr std::uint64_t kHeatmapPairCap = std::uint64_t{1} << 19;
GraphDataResult aggregate_bar(const RowSource& rows, const model::GraphConfig& config);
GraphDataResult aggregate_boxplot(const RowSource& rows, const model::GraphConfig& config);
// The box plot holding at most `valueCap` values at once: beyond that each
// category's quartiles are narrowed on further walks of the rows.
GraphDataResult aggregate_boxplot_capped(const RowSource& rows, const model::GraphConfig& config,
                                         std::uint64_t valueCap);
inline constexpr std::uint64_t kBoxPlotValueCap = std::uint64_t{1} << 24;
GraphDataResult aggregate_timeline(const RowSource& rows, const model::GraphConfig& config);

// The same over a list of rows.
template <GraphDataResult (*F)(const RowSource&, const model::GraphConfig&)>
GraphDataResult over_rows(const std::vector<model::ResultLine>& rows, const model::GraphConfig& config) {
  return F(VectorRowSource(rows), config);
}

// Bin of `value` among `bins` bins of `width` from `lo`; the highest value
// lands in the last bin.
std::uint64_t bin_of(double value, double lo, double width, std::uint64_t bins);

// Width of `bins` equal bins over [lo, hi]; 1 when the spread is below 2^-52.
double bin_width(double lo, double hi, std::uint64_t bins);

// `bins` + 1 edges lo + i * width.
std::vector<double> bin_edges(double lo, double width, std::uint64_t bins);

}  // namespace regex_analysis::charts
