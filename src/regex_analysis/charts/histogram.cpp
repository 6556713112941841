// Histogram of one value per row with three percentiles, or counts of the
// distinct texts when the values are not numbers. Non-finite numbers are left
// out of the bins, the percentiles and the total. Up to a cap the values are
// held and the percentiles read from them; beyond it the rows are walked
// again, so memory stays bounded however many rows there are.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_columns.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/held_ranks.hpp"
#include "regex_analysis/charts/rank_select.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr std::uint64_t kNumericPrefix = 50;
constexpr double kTinySpread = 2.220446049250313e-16;

std::uint64_t histogram_bins(const model::GraphConfig& config) {
  if (!config.binCount) return kDefaultBinCount;
  return std::clamp<std::uint64_t>(*config.binCount, 2, kMaxHistogramBins);
}

// The bar of the category counts: highest count first, equal counts by text.
CategoricalBar category_bar(const TextMap<std::uint64_t>& categories, std::uint64_t seen) {
  std::vector<std::pair<std::string, std::uint64_t>> sorted(categories.begin(), categories.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  CategoricalBar bar;
  BarSeriesData count{"Count", {}}, share{"% of total", {}};
  for (auto& [text, c] : sorted) {
    bar.categories.push_back(std::move(text));
    count.values.push_back(static_cast<double>(c));
    share.values.push_back(static_cast<double>(c) / static_cast<double>(seen) * 100.0);
  }
  bar.series.push_back(std::move(count));
  bar.series.push_back(std::move(share));
  return bar;
}

std::uint64_t percentile_rank(std::uint64_t m, double p) {
  return std::min(static_cast<std::uint64_t>(p * static_cast<double>(m - 1)), m - 1);
}

// The numeric histogram of the held finite values (at least one) between lo
// and hi: bins counted per part and added up, the percentiles selected.
Histogram held_histogram(std::span<const double> values, double lo, double hi, std::uint64_t bins) {
  Histogram h;
  const double width = bin_width(lo, hi, bins);
  h.edges = bin_edges(lo, width, bins);
  const auto parts = tables::split_rows(values.size());
  std::vector<std::vector<std::uint64_t>> counts(parts.size());
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    auto& c = counts[p];
    c.assign(bins, 0);
    for (std::uint64_t i = parts[p].from; i < parts[p].to; ++i) ++c[bin_of(values[i], lo, width, bins)];
  });
  h.counts.assign(bins, 0);
  for (const auto& c : counts)
    for (std::uint64_t b = 0; b < bins; ++b) h.counts[b] += c[b];
  const std::uint64_t m = values.size();
  const auto picked = select_held_ranks(
      values, {percentile_rank(m, 0.5), percentile_rank(m, 0.95), percentile_rank(m, 0.99)});
  h.p50 = picked[0];
  h.p95 = picked[1];
  h.p99 = picked[2];
  h.total_count = m;
  return h;
}

// The numeric histogram of rows held in memory, from their number column;
// none when one of the first k texts is no number (the categories are then
// counted from the rows) or fewer than k rows were there.
std::optional<GraphDataResult> histogram_of_column(const HeldRows& held, std::uint64_t limit, std::uint64_t k,
                                                   const std::string& ref, std::uint64_t bins) {
  const SampledRows s(held, limit);
  const auto column = number_column(s.rows, ref);
  std::uint64_t probed = 0;
  for (std::uint64_t i = 0; i < s.count && probed < k; ++i) {
    const std::uint64_t p = s.at(i);
    if (p == SampledRows::kNone) continue;
    ++probed;
    if (!is_number(column->values[p])) return std::nullopt;
  }
  if (probed < k) return std::nullopt;
  auto values = std::make_unique_for_overwrite<double[]>(s.count);
  const Gathered g = gather_finite(s, *column, values.get());
  if (g.count == 0) return graph_error("No values found for Y axis");
  return held_histogram(std::span<const double>(values.get(), g.count), g.lo, g.hi, bins);
}

// The histogram of `n` sampled rows of a source that holds their cells as
// codes: each distinct text is read as a number once and the rows take
// theirs by code, deciding between numbers and categories as the rows do.
GraphDataResult histogram_of_codes(const tables::TextColumn& cells, std::uint64_t size, std::uint64_t limit,
                                   std::uint64_t n, std::uint64_t k, std::uint64_t bins) {
  const std::vector<double> numbers = text_numbers(cells);
  const std::uint32_t* codes = cells.codes.data();
  const double* number = numbers.data();
  auto code_at = [&](std::uint64_t i) { return codes[graph_sample_position(size, limit, i)]; };
  bool numeric = true;
  for (std::uint64_t i = 0; i < k && numeric; ++i) numeric = is_number(number[code_at(i)]);
  if (!numeric) {
    const auto parts = tables::split_rows(n);
    std::vector<std::vector<std::uint64_t>> counts(parts.size());
    tables::run_row_parts(parts.size(), [&](std::size_t p) {
      auto& mine = counts[p];
      mine.assign(cells.texts.size(), 0);
      for (std::uint64_t i = parts[p].from; i < parts[p].to; ++i) ++mine[code_at(i)];
    });
    TextMap<std::uint64_t> categories;
    for (std::size_t c = 0; c < cells.texts.size(); ++c) {
      std::uint64_t total = 0;
      for (const auto& mine : counts) total += mine[c];
      if (total > 0) categories.emplace(cells.texts[c], total);
    }
    return category_bar(categories, n);
  }
  auto values = std::make_unique_for_overwrite<double[]>(n);
  const Gathered g = gather_finite_by(n, [&](std::uint64_t i) { return number[code_at(i)]; }, values.get());
  if (g.count == 0) return graph_error("No values found for Y axis");
  return held_histogram(std::span<const double>(values.get(), g.count), g.lo, g.hi, bins);
}

// The histogram of `n` sampled rows that can be read by position, on all
// cores: the first k texts decide between numbers and categories, then each
// part reads its rows once. Empty when rows were missing from the first k
// (the walk then decides as rows come).
std::optional<GraphDataResult> histogram_by_parts(const RowSource& rows, std::uint64_t limit, std::uint64_t n,
                                                  std::uint64_t k, const std::string& ref, std::uint64_t bins) {
  if (const auto held = rows.held()) {
    if (auto done = histogram_of_column(*held, limit, k, ref, bins)) return done;
  }
  if (const auto* cells = rows.coded_cells(ref)) return histogram_of_codes(*cells, rows.size(), limit, n, k, bins);
  std::uint64_t probed = 0;
  bool numeric = true;
  rows.for_range(limit, 0, k, [&](const model::ResultLine& row) {
    ++probed;
    if (numeric && !graph_parse_f64(graph_capture_value(row, ref))) numeric = false;
  });
  if (probed < k && numeric) return std::nullopt;
  const auto parts = tables::split_rows(n);
  if (!numeric) {
    std::vector<TextMap<std::uint64_t>> counts(parts.size());
    std::vector<std::uint64_t> seen(parts.size(), 0);
    tables::run_row_parts(parts.size(), [&](std::size_t p) {
      auto& mine = counts[p];
      std::uint64_t rows_seen = 0;
      rows.for_range(limit, parts[p].from, parts[p].to, [&](const model::ResultLine& row) {
        ++rows_seen;
        const std::string_view text = graph_capture_value(row, ref);
        if (auto it = mine.find(text); it != mine.end())
          ++it->second;
        else
          mine.emplace(std::string(text), 1);
      });
      seen[p] = rows_seen;
    });
    for (std::size_t p = 1; p < parts.size(); ++p) {
      for (auto& [text, c] : counts[p]) counts[0][text] += c;
      seen[0] += seen[p];
    }
    return category_bar(counts[0], seen[0]);
  }
  // Each part writes its finite values at the front of its own positions;
  // the parts are then moved together, in row order.
  auto values = std::make_unique_for_overwrite<double[]>(n);
  struct Part {
    std::uint64_t held = 0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
  };
  std::vector<Part> found(parts.size());
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    Part f;  // filled here, not in `found`, which the other parts write beside
    double* out = values.get() + parts[p].from;
    rows.for_range(limit, parts[p].from, parts[p].to, [&](const model::ResultLine& row) {
      auto d = graph_parse_f64(graph_capture_value(row, ref));
      if (!d || !std::isfinite(*d)) return;
      out[f.held++] = *d;
      f.lo = std::min(f.lo, *d);
      f.hi = std::max(f.hi, *d);
    });
    found[p] = f;
  });
  // Folded in row order, so that of equal bounds (-0 and +0) the first is kept.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  std::uint64_t m = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    std::memmove(values.get() + m, values.get() + parts[p].from, found[p].held * sizeof(double));
    m += found[p].held;
    lo = std::min(lo, found[p].lo);
    hi = std::max(hi, found[p].hi);
  }
  if (m == 0) return graph_error("No values found for Y axis");
  return held_histogram(std::span<const double>(values.get(), m), lo, hi, bins);
}

}  // namespace

std::uint64_t bin_of(double value, double lo, double width, std::uint64_t bins) {
  const double q = (value - lo) / width;
  std::uint64_t b = 0;
  if (!(q > 0)) {
    b = 0;  // negative or NaN
  } else if (q >= 18446744073709551616.0) {
    b = std::numeric_limits<std::uint64_t>::max();
  } else {
    b = static_cast<std::uint64_t>(q);
  }
  return std::min(b, bins - 1);
}

double bin_width(double lo, double hi, std::uint64_t bins) {
  if (std::fabs(hi - lo) < kTinySpread) return 1.0;
  return (hi - lo) / static_cast<double>(bins);
}

std::vector<double> bin_edges(double lo, double width, std::uint64_t bins) {
  std::vector<double> edges(bins + 1);
  for (std::uint64_t i = 0; i <= bins; ++i) edges[i] = lo + static_cast<double>(i) * width;
  return edges;
}

GraphDataResult aggregate_histogram(const RowSource& rows, const model::GraphConfig& config) {
  return aggregate_histogram_capped(rows, config, kHistogramValueCap);
}

GraphDataResult aggregate_histogram_capped(const RowSource& rows, const model::GraphConfig& config,
                                           std::uint64_t valueCap) {
  if (config.yAxes.empty()) return graph_error("No Y axis configured");
  const std::uint64_t limit = config.sampleLimit.value_or(0);
  const std::uint64_t n = graph_sample_count(rows.size(), limit);
  if (n == 0) return graph_error("No values found for Y axis");
  const std::string& ref = config.yAxes.front().captureRef;
  const std::uint64_t k = std::min(n, kNumericPrefix);
  if (rows.random_access() && n <= valueCap) {
    if (auto done = histogram_by_parts(rows, limit, n, k, ref, histogram_bins(config))) return std::move(*done);
  }

  // The first k texts decide between numbers and categories; until then
  // they wait in `prefix`.
  enum class Mode { undecided, numeric, category } mode = Mode::undecided;
  std::vector<std::string> prefix;
  std::vector<double> values;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  TextMap<std::uint64_t> categories;
  std::uint64_t seen = 0;
  std::uint64_t m = 0;  // finite values, also those beyond the cap

  auto take = [&](std::string_view text) {
    if (mode == Mode::numeric) {
      auto d = graph_parse_f64(text);
      if (!d || !std::isfinite(*d)) return;
      if (m++ < valueCap) values.push_back(*d);
      lo = std::min(lo, *d);
      hi = std::max(hi, *d);
    } else {
      if (auto it = categories.find(text); it != categories.end()) {
        ++it->second;
      } else {
        categories.emplace(std::string(text), 1);
      }
    }
  };
  rows.for_each(limit, [&](const model::ResultLine& row) {
    ++seen;
    std::string_view text = graph_capture_value(row, ref);
    if (mode != Mode::undecided) return take(text);
    prefix.emplace_back(text);
    const bool numeric = graph_parse_f64(text).has_value();
    if (!numeric || prefix.size() == k) {
      mode = numeric ? Mode::numeric : Mode::category;
      if (numeric) values.reserve(std::min(n, valueCap));
      for (const auto& t : prefix) take(t);
      prefix.clear();
    }
  });
  if (mode == Mode::undecided) {  // fewer rows came than counted
    mode = Mode::numeric;
    for (const auto& t : prefix) take(t);
  }

  if (mode == Mode::category) return category_bar(categories, seen);

  if (m == 0) return graph_error("No values found for Y axis");
  const std::uint64_t bins = histogram_bins(config);
  if (m > values.size()) {
    Histogram h;
    const double width = bin_width(lo, hi, bins);
    h.edges = bin_edges(lo, width, bins);
    h.counts.assign(bins, 0);
    // Too many to hold: bin on a second walk and narrow the percentiles.
    std::vector<double>().swap(values);
    auto walk = [&](const ValueVisitor& visit) {
      return rows.for_each(limit, [&](const model::ResultLine& row) {
        auto d = graph_parse_f64(graph_capture_value(row, ref));
        if (d && std::isfinite(*d)) visit(*d);
      });
    };
    auto rank = [&](double p) {
      return std::min(static_cast<std::uint64_t>(p * static_cast<double>(m - 1)), m - 1);
    };
    const auto picked = select_ranks(walk, m, lo, hi, {rank(0.5), rank(0.95), rank(0.99)}, valueCap,
                                     [&](double v) { ++h.counts[bin_of(v, lo, width, bins)]; });
    if (picked.size() != 3) return graph_error("No values found for Y axis");  // the rows could not be read again
    h.p50 = picked[0];
    h.p95 = picked[1];
    h.p99 = picked[2];
    h.total_count = m;
    return h;
  }
  return held_histogram(values, lo, hi, bins);
}

}  // namespace regex_analysis::charts
