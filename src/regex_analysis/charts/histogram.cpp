// Histogram of one value per row with three percentiles, or counts of the
// distinct texts when the values are not numbers. Non-finite numbers are left
// out of the bins, the percentiles and the total. Up to a cap the values are
// held and the percentiles read from them; beyond it the rows are walked
// again, so memory stays bounded however many rows there are.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/rank_select.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

namespace {

constexpr std::uint64_t kNumericPrefix = 50;
constexpr double kTinySpread = 2.220446049250313e-16;

std::uint64_t histogram_bins(const model::GraphConfig& config) {
  if (!config.binCount) return kDefaultBinCount;
  return std::clamp<std::uint64_t>(*config.binCount, 2, kMaxHistogramBins);
}

// The value at index p * (m - 1) of the ascending values, truncated; only
// that index is put in place.
double percentile(std::vector<double>& values, std::size_t end, double p) {
  const std::size_t m = values.size();
  auto idx = static_cast<std::size_t>(p * static_cast<double>(m - 1));
  idx = std::min(idx, m - 1);
  end = std::max(end, idx + 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(idx),
                   values.begin() + static_cast<std::ptrdiff_t>(end), total_order_less);
  return values[idx];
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

  if (mode == Mode::category) {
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

  if (m == 0) return graph_error("No values found for Y axis");
  const std::uint64_t bins = histogram_bins(config);
  Histogram h;
  const double width = bin_width(lo, hi, bins);
  h.edges = bin_edges(lo, width, bins);
  h.counts.assign(bins, 0);
  if (m > values.size()) {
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
  for (double v : values) ++h.counts[bin_of(v, lo, width, bins)];
  h.total_count = values.size();
  h.p99 = percentile(values, values.size(), 0.99);
  const auto i99 = std::min(static_cast<std::size_t>(0.99 * static_cast<double>(values.size() - 1)), values.size() - 1);
  h.p95 = percentile(values, i99 + 1, 0.95);
  const auto i95 = std::min(static_cast<std::size_t>(0.95 * static_cast<double>(values.size() - 1)), values.size() - 1);
  h.p50 = percentile(values, i95 + 1, 0.5);
  return h;
}

}  // namespace regex_analysis::charts
