// The line and scatter series over the columns of rows held in memory, on
// all cores: the points of the kept rows with a number on the X axis, each
// part of the rows writing its own straight into the answer's lists, which
// are sized once and not zeroed first.
#include <cstring>

#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/heatmap_labels.hpp"
#include "regex_analysis/charts/held_charts.hpp"

namespace regex_analysis::charts {

namespace {

using Columns = std::vector<std::shared_ptr<const NumberColumn>>;

// Room for `points` points in every list; the parts that write the lists
// are the first to touch their pages.
void size_lists(LineSeries& out, std::uint64_t points) {
  for (auto& series : out.series) {
    series.x.resize(points);
    series.y.resize(points);
  }
}

// Every row in storage order has its point: each part copies its range of
// the columns into every list, a Y cell with no number as 0.
void copy_columns(const NumberColumn& xcol, const Columns& ycols, LineSeries& out) {
  size_lists(out, xcol.rows);
  tables::for_each_row_range(tables::split_rows(xcol.rows), [&](std::size_t, tables::RowRange r) {
    const std::size_t bytes = (r.to - r.from) * sizeof(double);
    if (bytes == 0) return;  // no rows: the lists have no storage to copy into
    for (std::size_t a = 0; a < ycols.size(); ++a) {
      LineSeriesData& series = out.series[a];
      std::memcpy(series.x.data() + r.from, xcol.values.data() + r.from, bytes);
      const NumberColumn& y = *ycols[a];
      if (y.numbers == y.rows) {
        std::memcpy(series.y.data() + r.from, y.values.data() + r.from, bytes);
        continue;
      }
      for (std::uint64_t i = r.from; i < r.to; ++i) {
        const double v = y.values[i];
        series.y[i] = is_number(v) ? v : 0.0;
      }
    }
  });
}

// The points of the kept rows with a number on the X axis, in two passes on
// all cores: each part counts its points, then writes them at the place the
// parts before it leave.
void gather_points(const SampledRows& s, const NumberColumn& xcol, const Columns& ycols, LineSeries& out) {
  const double* xv = xcol.values.data();
  const auto ranges = tables::split_rows(s.count);
  std::vector<std::uint64_t> begin(ranges.size() + 1, 0);
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    std::uint64_t points = 0;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      points += p != SampledRows::kNone && is_number(xv[p]);
    }
    begin[part + 1] = points;
  });
  for (std::size_t k = 0; k < ranges.size(); ++k) begin[k + 1] += begin[k];
  size_lists(out, begin.back());
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    std::uint64_t at = begin[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone || !is_number(xv[p])) continue;
      for (std::size_t a = 0; a < ycols.size(); ++a) {
        const double y = ycols[a]->values[p];
        out.series[a].x[at] = xv[p];
        out.series[a].y[at] = is_number(y) ? y : 0.0;
      }
      ++at;
    }
  });
}

}  // namespace

std::optional<GraphDataResult> held_line_series(const HeldRows& held, const model::GraphConfig& config) {
  const SampledRows s(held, config.sampleLimit.value_or(0));
  const auto xcol = number_column(s.rows, config.xAxis->captureRef);
  Columns ycols;
  LineSeries out;
  for (const auto& axis : config.yAxes) {
    ycols.push_back(number_column(s.rows, axis.captureRef));
    out.series.push_back({axis_title(axis), {}, {}});
  }
  out.x_label = axis_title(*config.xAxis);
  if (!s.order && s.count == s.rows.size() && xcol->numbers == s.count)
    copy_columns(*xcol, ycols, out);
  else
    gather_points(s, *xcol, ycols, out);
  return out;
}

}  // namespace regex_analysis::charts
