// The line and scatter series over the columns of rows held in memory, on
// all cores: copies of the columns where every row has its point, else the
// points of the kept rows with a number on the X axis.
#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/heatmap_labels.hpp"
#include "regex_analysis/charts/held_charts.hpp"

namespace regex_analysis::charts {

namespace {

// The points of the kept rows with a number on the X axis, in two passes on
// all cores: each part counts its points, then writes them at the place the
// parts before it leave.
void points(const SampledRows& s, const double* xv, const std::vector<std::shared_ptr<const NumberColumn>>& ycols,
            std::vector<double>& xs, std::vector<std::vector<double>>& ys) {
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
  // The lists are zeroed (and their pages first touched) each on a thread
  // of its own.
  tables::run_row_parts(1 + ycols.size(), [&](std::size_t k) { (k == 0 ? xs : ys[k - 1]).resize(begin.back()); });
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    std::uint64_t at = begin[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone || !is_number(xv[p])) continue;
      xs[at] = xv[p];
      for (std::size_t a = 0; a < ycols.size(); ++a) {
        const double y = ycols[a]->values[p];
        ys[a][at] = is_number(y) ? y : 0.0;
      }
      ++at;
    }
  });
}

}  // namespace

std::optional<GraphDataResult> held_line_series(const HeldRows& held, const model::GraphConfig& config) {
  const SampledRows s(held, config.sampleLimit.value_or(0));
  const auto xcol = number_column(s.rows, config.xAxis->captureRef);
  std::vector<std::shared_ptr<const NumberColumn>> ycols;
  for (const auto& axis : config.yAxes) ycols.push_back(number_column(s.rows, axis.captureRef));
  const double* xv = xcol->values.data();

  std::vector<double> xs;
  std::vector<std::vector<double>> ys(ycols.size());
  if (!s.order && s.count == s.rows.size() && xcol->numbers == s.count) {
    // Every row in storage order has its point: the lists are copies of
    // the columns, each made on a thread of its own.
    tables::run_row_parts(1 + ycols.size(), [&](std::size_t k) {
      if (k == 0) return xs.assign(xcol->values.begin(), xcol->values.end());
      const NumberColumn& y = *ycols[k - 1];
      ys[k - 1] = y.values;
      if (y.numbers == y.rows) return;
      for (double& v : ys[k - 1]) v = is_number(v) ? v : 0.0;
    });
  } else {
    points(s, xv, ycols, xs, ys);
  }
  LineSeries out;
  for (std::size_t a = 0; a < ycols.size(); ++a) {
    // Every series has its own copy of the X values; the last takes them.
    LineSeriesData series{axis_title(config.yAxes[a]), {}, std::move(ys[a])};
    if (a + 1 < ycols.size())
      series.x = xs;
    else
      series.x = std::move(xs);
    out.series.push_back(std::move(series));
  }
  out.x_label = axis_title(*config.xAxis);
  return out;
}

}  // namespace regex_analysis::charts
