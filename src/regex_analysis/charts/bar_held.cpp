// The bar over the columns of rows held in memory: per part the first
// appearances of the categories and series and the sums per (category,
// series) code pair, then the parts joined in row order. Sums of whole
// numbers that stay below 2^53 are exact in any grouping, so the parts'
// sums are added up; the number column tells beforehand whether they are,
// and any other sums are taken once, in row order, as the walk over the
// rows takes them.
#include <algorithm>

#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/held_charts.hpp"

namespace regex_analysis::charts {

namespace {

// Code pairs past which the sums are not kept in one array.
constexpr std::uint64_t kMostPairs = std::uint64_t{1} << 22;
constexpr std::uint64_t kSumsFloor = std::uint64_t{16} << 20;
constexpr std::uint64_t kSumsBytesPerRow = 8;

}  // namespace

std::optional<GraphDataResult> held_bar(const HeldRows& held, const model::GraphConfig& config,
                                        const std::string* value, const std::string& label) {
  const SampledRows s(held, config.sampleLimit.value_or(0));
  const auto xcol = chart_text_column(s.rows, config.xAxis->captureRef);
  const auto scol = config.colorAxis ? chart_text_column(s.rows, config.colorAxis->captureRef) : nullptr;
  if (!xcol->coded || (scol && !scol->coded)) return std::nullopt;
  const auto vcol = value ? number_column(s.rows, *value) : nullptr;
  const std::uint64_t cats = xcol->texts.size(), series = scol ? scol->texts.size() : 1;
  const std::uint64_t pairs = std::max<std::uint64_t>(1, cats * series);
  if (pairs > kMostPairs) return std::nullopt;
  const std::uint32_t* xc = xcol->codes.data();
  const std::uint32_t* sc = scol ? scol->codes.data() : nullptr;
  const double* vv = vcol ? vcol->values.data() : nullptr;
  const auto amount_at = [&](std::uint64_t p) { return !vv ? 1.0 : (is_number(vv[p]) ? vv[p] : 0.0); };

  // The kept rows are distinct cells of the column, so what the column says
  // of all its cells holds for them.
  const bool exact = !vcol || vcol->sums_exact;
  const auto ranges = exact ? split_at_most(s.count, std::max(kSumsFloor, s.count * kSumsBytesPerRow) /
                                                          (pairs * sizeof(double)))
                            : tables::split_rows(s.count);
  std::vector<FirstSeen> seen_cats, seen_series;
  for (const auto& r : ranges) {
    seen_cats.emplace_back(cats, r.to - r.from);
    seen_series.emplace_back(series, r.to - r.from);
  }
  std::vector<std::vector<double>> part_sums(exact ? ranges.size() : 0);
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    FirstSeen& c = seen_cats[part];
    FirstSeen& ser = seen_series[part];
    double* sums = nullptr;
    if (exact) {
      part_sums[part].assign(pairs, 0.0);
      sums = part_sums[part].data();
    }
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = s.at(i);
      if (p == SampledRows::kNone) continue;
      const std::uint32_t code = xc[p], series_code = sc ? sc[p] : 0;
      c.take(code, i);
      if (sc) ser.take(series_code, i);
      if (sums) sums[code * series + series_code] += amount_at(p);
    }
  });
  std::vector<double> sums(pairs, 0.0);
  if (exact) {
    for (const auto& part : part_sums)
      for (std::uint64_t k = 0; k < pairs; ++k) sums[k] += part[k];
  } else {
    for (std::uint64_t i = 0; i < s.count; ++i) {
      const std::uint64_t p = s.at(i);
      if (p != SampledRows::kNone) sums[xc[p] * series + (sc ? sc[p] : 0)] += amount_at(p);
    }
  }

  CategoricalBar bar;
  const auto cat_order = join_first_seen(seen_cats, cats);
  for (const auto& e : cat_order) bar.categories.push_back(xcol->texts[e.code]);
  std::vector<FirstSeen::Entry> series_order;
  if (sc) series_order = join_first_seen(seen_series, series);
  const bool default_series = series_order.empty();
  if (default_series) series_order.push_back({0, 0});
  for (const auto& se : series_order) {
    BarSeriesData line{default_series ? label : scol->texts[se.code], {}};
    line.values.reserve(cat_order.size());
    for (const auto& ce : cat_order) line.values.push_back(sums[ce.code * series + se.code]);
    bar.series.push_back(std::move(line));
  }
  return bar;
}

}  // namespace regex_analysis::charts
