// The heat map over the columns of rows held in memory: the numeric test on
// the first sampled cells, then either the two number columns binned in two
// passes (ranges, then cells) or the two text columns counted per label
// pair, each pass on all cores with a grid of counts per part.
#include <algorithm>
#include <cmath>
#include <limits>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/heatmap_labels.hpp"
#include "regex_analysis/charts/held_charts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr std::uint64_t kNumericPrefix = 20;
// Bytes of the grids of all parts together, beyond a floor, per sampled row.
constexpr std::uint64_t kGridFloor = std::uint64_t{16} << 20;
constexpr std::uint64_t kGridBytesPerRow = 8;

// Parts for grids of `cells` counts each.
std::vector<tables::RowRange> grid_parts(std::uint64_t count, std::uint64_t cells) {
  const std::uint64_t budget = std::max(kGridFloor, count * kGridBytesPerRow);
  return split_at_most(count, budget / std::max<std::uint64_t>(1, cells * sizeof(std::uint64_t)));
}

// The grids of the parts added up into rows of `columns` counts.
std::vector<std::vector<std::uint64_t>> add_grids(const std::vector<std::vector<std::uint64_t>>& grids,
                                                  std::uint64_t rows, std::uint64_t columns) {
  std::vector<std::vector<std::uint64_t>> z(rows, std::vector<std::uint64_t>(columns, 0));
  for (const auto& g : grids)
    for (std::uint64_t r = 0; r < rows; ++r)
      for (std::uint64_t c = 0; c < columns; ++c) z[r][c] += g[r * columns + c];
  return z;
}

// Whether the first k kept rows that the view names hold numbers on both axes.
bool numeric_prefix(const SampledRows& s, const std::string& xref, const std::string& yref) {
  ChartCellReader xs(s.rows, xref), ys(s.rows, yref);
  const std::uint64_t k = std::min(s.count, kNumericPrefix);
  std::uint64_t checked = 0;
  for (std::uint64_t i = 0; i < s.count && checked < k; ++i) {
    const std::uint64_t p = s.at(i);
    if (p == SampledRows::kNone) continue;
    ++checked;
    if (!graph_parse_f64(xs.read(p)) || !graph_parse_f64(ys.read(p))) return false;
  }
  return true;
}

GraphDataResult numeric_grid(const SampledRows& s, const model::GraphConfig& config, Heatmap2D h) {
  const auto xcol = number_column(s.rows, config.xAxis->captureRef);
  const auto ycol = number_column(s.rows, config.yAxes.front().captureRef);
  const double* xv = xcol->values.data();
  const double* yv = ycol->values.data();
  struct Range {
    std::uint64_t pairs = 0;
    double xlo = std::numeric_limits<double>::max(), xhi = std::numeric_limits<double>::lowest();
    double ylo = std::numeric_limits<double>::max(), yhi = std::numeric_limits<double>::lowest();
  };
  const auto ranges = tables::split_rows(s.count);
  std::vector<Range> found(ranges.size());
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    Range f;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone) continue;
      const double x = xv[p], y = yv[p];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;  // no number is a NaN too
      ++f.pairs;
      f.xlo = std::min(f.xlo, x), f.xhi = std::max(f.xhi, x);
      f.ylo = std::min(f.ylo, y), f.yhi = std::max(f.yhi, y);
    }
    found[part] = f;
  });
  // Folded in row order, so that of equal bounds (-0 and +0) the first is kept.
  Range all;
  for (const auto& f : found) {
    all.pairs += f.pairs;
    all.xlo = std::min(all.xlo, f.xlo), all.xhi = std::max(all.xhi, f.xhi);
    all.ylo = std::min(all.ylo, f.ylo), all.yhi = std::max(all.yhi, f.yhi);
  }
  if (all.pairs == 0) return graph_error("No data found");
  const std::uint64_t bins =
      config.binCount ? std::clamp<std::uint64_t>(*config.binCount, 2, kMaxHeatmapBins) : kDefaultBinCount;
  const double xw = bin_width(all.xlo, all.xhi, bins), yw = bin_width(all.ylo, all.yhi, bins);
  h.x_edges = bin_edges(all.xlo, xw, bins);
  h.y_edges = bin_edges(all.ylo, yw, bins);
  const auto parts = grid_parts(s.count, bins * bins);
  std::vector<std::vector<std::uint64_t>> grids(parts.size());
  tables::for_each_row_range(parts, [&](std::size_t part, tables::RowRange r) {
    auto& g = grids[part];
    g.assign(bins * bins, 0);
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone) continue;
      const double x = xv[p], y = yv[p];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      ++g[bin_of(y, all.ylo, yw, bins) * bins + bin_of(x, all.xlo, xw, bins)];
    }
  });
  h.z = add_grids(grids, bins, bins);
  return h;
}

// One axis's labels, sorted; the kept row where the first label past the
// limit appears (none: within it); and each code's place among the labels.
struct LabelAxis {
  std::vector<std::string> sorted;
  std::uint64_t over_at = SampledRows::kNone;
  std::vector<std::uint32_t> place;  // by code
};

LabelAxis label_axis(const tables::TextColumn& column, const std::vector<FirstSeen>& parts) {
  LabelAxis axis;
  const auto seen = join_first_seen(parts, column.texts.size());
  if (seen.size() > kMaxHeatmapLabels) {
    axis.over_at = seen[kMaxHeatmapLabels].row;
    return axis;
  }
  std::vector<std::string> labels;  // in order of first appearance
  for (const auto& e : seen) labels.push_back(column.texts[e.code]);
  const auto order = label_order(labels);
  axis.place.assign(column.texts.size(), 0);
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    axis.place[seen[order[i]].code] = i;
    axis.sorted.push_back(std::move(labels[order[i]]));
  }
  return axis;
}

std::optional<GraphDataResult> text_grid(const SampledRows& s, const model::GraphConfig& config, Heatmap2D h) {
  const auto xcol = chart_text_column(s.rows, config.xAxis->captureRef);
  const auto ycol = chart_text_column(s.rows, config.yAxes.front().captureRef);
  if (!xcol->coded || !ycol->coded) return std::nullopt;
  const std::uint32_t* xc = xcol->codes.data();
  const std::uint32_t* yc = ycol->codes.data();
  const auto ranges = tables::split_rows(s.count);
  std::vector<FirstSeen> xs, ys;
  for (const auto& r : ranges) {
    xs.emplace_back(xcol->texts.size(), r.to - r.from);
    ys.emplace_back(ycol->texts.size(), r.to - r.from);
  }
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    FirstSeen& x = xs[part];
    FirstSeen& y = ys[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone) continue;
      x.take(xc[p], i);
      y.take(yc[p], i);
    }
  });
  const LabelAxis xa = label_axis(*xcol, xs), ya = label_axis(*ycol, ys);
  // The walk stops at the first row past either limit; X is told first.
  if (xa.over_at != SampledRows::kNone || ya.over_at != SampledRows::kNone)
    return graph_error(too_many_labels(xa.over_at <= ya.over_at ? "X" : "Y"));
  const std::uint64_t columns = xa.sorted.size(), rows = ya.sorted.size();
  h.x_labels = xa.sorted;
  h.y_labels = ya.sorted;
  const auto parts = grid_parts(s.count, rows * columns);
  std::vector<std::vector<std::uint64_t>> grids(parts.size());
  tables::for_each_row_range(parts, [&](std::size_t part, tables::RowRange r) {
    auto& g = grids[part];
    g.assign(rows * columns, 0);
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone) continue;
      ++g[ya.place[yc[p]] * columns + xa.place[xc[p]]];
    }
  });
  h.z = add_grids(grids, rows, columns);
  return h;
}

}  // namespace

std::optional<GraphDataResult> held_heatmap(const HeldRows& held, const model::GraphConfig& config) {
  const SampledRows s(held, config.sampleLimit.value_or(0));
  Heatmap2D h;
  h.x_label = axis_title(*config.xAxis);
  h.y_label = axis_title(config.yAxes.front());
  if (numeric_prefix(s, config.xAxis->captureRef, config.yAxes.front().captureRef))
    return numeric_grid(s, config, std::move(h));
  return text_grid(s, config, std::move(h));
}

}  // namespace regex_analysis::charts
