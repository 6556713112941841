// Heat map: row counts over pairs of values, numeric axes cut into equal
// bins, text axes into their distinct labels (at most 1000 per axis). Pairs
// with a non-finite number are left out of a numeric grid. Up to a cap the
// pairs are held between finding the ranges and binning; beyond it the rows
// are walked a second time instead.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/heatmap_labels.hpp"
#include "regex_analysis/charts/held_charts.hpp"
#include "regex_analysis/charts/text_counts.hpp"

namespace regex_analysis::charts {

namespace {

// The heat map over held rows tests the same number of rows; the two constants must stay equal, or
// the same data could be numeric on one route and text on the other.
constexpr std::uint64_t kNumericPrefix = 20;

// The labels of one axis, numbered in order of first appearance; they are put in display order
// only after the walk.
struct TextAxis {
  TextMap<std::uint32_t> index;
  std::vector<std::string> labels;
  bool overflow = false;

  // Index of the label, or none once the axis holds too many labels.
  std::optional<std::uint32_t> add(std::string_view text) {
    // Looked up before the limit is tested, so a full axis still counts its known labels and only
    // a new one sets `overflow`.
    if (auto it = index.find(text); it != index.end()) return it->second;
    if (labels.size() >= kMaxHeatmapLabels) {
      overflow = true;
      return std::nullopt;
    }
    return index_of(index, labels, text);
  }
};

}  // namespace

GraphDataResult aggregate_heatmap2d(const RowSource& rows, const model::GraphConfig& config) {
  return aggregate_heatmap2d_capped(rows, config, kHeatmapPairCap);
}

// Walks the rows once, choosing between numbers and text from the first pairs, and then builds the
// grid. `pairCap` changes only whether numeric pairs are binned from memory or by a second walk,
// not the bins they fall into.
GraphDataResult aggregate_heatmap2d_capped(const RowSource& rows, const model::GraphConfig& config,
                                           std::uint64_t pairCap) {
  if (!config.xAxis) return graph_error("No X axis configured");
  if (config.yAxes.empty()) return graph_error("No Y axis configured");
  const std::uint64_t limit = config.sampleLimit.value_or(0);
  const std::uint64_t n = graph_sample_count(rows.size(), limit);
  if (n == 0) return graph_error("No data found");
  const std::string& xref = config.xAxis->captureRef;
  const std::string& yref = config.yAxes.front().captureRef;
  if (const auto held = rows.held()) {
    // An empty answer means that a text column has no codes; the row walk below then does the
    // work.
    if (auto done = held_heatmap(*held, config)) return std::move(*done);
  }
  // With fewer than 20 sampled rows, the last of them settles the mode.
  const std::uint64_t k = std::min(n, kNumericPrefix);

  enum class Mode { undecided, numeric, text } mode = Mode::undecided;
  std::vector<std::pair<std::string, std::string>> prefix;
  std::vector<std::pair<double, double>> pairs;
  std::uint64_t pair_count = 0;  // also those beyond the cap
  double xlo = std::numeric_limits<double>::max(), xhi = std::numeric_limits<double>::lowest();
  double ylo = xlo, yhi = xhi;
  TextAxis xs, ys;
  std::unordered_map<std::uint64_t, std::uint64_t> cells;

  // Takes one pair in the mode already chosen. A numeric grid skips pairs that do not parse or are
  // not finite; a text grid counts every pair until an axis overflows.
  auto take = [&](std::string_view x, std::string_view y) {
    if (mode == Mode::numeric) {
      auto dx = graph_parse_f64(x), dy = graph_parse_f64(y);
      if (!dx || !dy || !std::isfinite(*dx) || !std::isfinite(*dy)) return;
      // With a cap of 2, the third pair is counted but not stored. The ranges below still include
      // it, which the second walk relies on.
      if (pair_count++ < pairCap) pairs.emplace_back(*dx, *dy);
      xlo = std::min(xlo, *dx), xhi = std::max(xhi, *dx);
      ylo = std::min(ylo, *dy), yhi = std::max(yhi, *dy);
      return;
    }
    if (xs.overflow || ys.overflow) return;
    auto xi = xs.add(x);
    // Y is added even when X has just overflowed, so both flags can be set by one row; X is then
    // reported first.
    auto yi = ys.add(y);
    if (!xi || !yi) return;
    // The Y index fills the upper 32 bits and the X index the lower: y 2 and x 3 share the key
    // 0x200000003.
    ++cells[(std::uint64_t{*yi} << 32) | *xi];
  };
  rows.for_each(limit, [&](const model::ResultLine& row) {
    std::string_view x = graph_capture_value(row, xref);
    std::string_view y = graph_capture_value(row, yref);
    if (mode != Mode::undecided) return take(x, y);
    // Copied as strings, because the views may not outlive the row and the pair may yet be needed
    // as a label.
    prefix.emplace_back(std::string(x), std::string(y));
    const bool numeric = graph_parse_f64(x).has_value() && graph_parse_f64(y).has_value();
    // A single pair that does not parse settles on text at once, and the numbers before it are
    // replayed as labels. After the prefix has passed, a later bad value is merely skipped.
    if (!numeric || prefix.size() == k) {
      mode = numeric ? Mode::numeric : Mode::text;
      for (const auto& [px, py] : prefix) take(px, py);
      prefix.clear();
    }
  });
  // The walk gave fewer than k rows, all of them numeric so far, so they are taken as numbers.
  if (mode == Mode::undecided) {
    mode = Mode::numeric;
    for (const auto& [px, py] : prefix) take(px, py);
  }

  Heatmap2D h;
  h.x_label = axis_title(*config.xAxis);
  h.y_label = axis_title(config.yAxes.front());
  if (mode == Mode::numeric) {
    // Reached when no row came or each pair held a non-finite number or one that does not parse;
    // the ranges are then still inverted and cannot be cut into bins.
    if (pair_count == 0) return graph_error("No data found");
    const std::uint64_t bins =
        config.binCount ? std::clamp<std::uint64_t>(*config.binCount, 2, kMaxHeatmapBins) : kDefaultBinCount;
    const double xw = bin_width(xlo, xhi, bins), yw = bin_width(ylo, yhi, bins);
    h.x_edges = bin_edges(xlo, xw, bins);
    h.y_edges = bin_edges(ylo, yw, bins);
    h.z.assign(bins, std::vector<std::uint64_t>(bins, 0));
    auto add = [&](double x, double y) { ++h.z[bin_of(y, ylo, yw, bins)][bin_of(x, xlo, xw, bins)]; };
    // The two are equal exactly when no pair went past the cap.
    if (pair_count == pairs.size()) {
      for (auto [x, y] : pairs) add(x, y);
      return h;
    }
    // Too many pairs to hold: bin them on a second walk of the rows.
    std::vector<std::pair<double, double>>().swap(pairs);
    // Must filter just as take() does: the ranges were found from those pairs, so another pair
    // could lie outside them.
    const bool ok = rows.for_each(limit, [&](const model::ResultLine& row) {
      auto dx = graph_parse_f64(graph_capture_value(row, xref));
      auto dy = graph_parse_f64(graph_capture_value(row, yref));
      if (dx && dy && std::isfinite(*dx) && std::isfinite(*dy)) add(*dx, *dy);
    });
    if (!ok) return graph_error("No data found");
    return h;
  }
  if (xs.overflow) return graph_error(too_many_labels("X"));
  if (ys.overflow) return graph_error(too_many_labels("Y"));
  const auto xorder = label_order(xs.labels), yorder = label_order(ys.labels);
  std::vector<std::uint32_t> xpos(xorder.size()), ypos(yorder.size());
  // `xorder` lists first-seen indices in display order, and `xpos` is its inverse: an order of 2,
  // 0, 1 sets xpos[2] = 0, xpos[0] = 1 and xpos[1] = 2.
  for (std::uint32_t i = 0; i < xorder.size(); ++i) xpos[xorder[i]] = i, h.x_labels.push_back(xs.labels[xorder[i]]);
  for (std::uint32_t i = 0; i < yorder.size(); ++i) ypos[yorder[i]] = i, h.y_labels.push_back(ys.labels[yorder[i]]);
  h.z.assign(h.y_labels.size(), std::vector<std::uint64_t>(h.x_labels.size(), 0));
  // Splits each key back into its Y and X indices and moves the count to the sorted place. The
  // map's own order does not matter, as each key has its own cell.
  for (auto [key, count] : cells) h.z[ypos[key >> 32]][xpos[key & 0xffffffffu]] += count;
  return h;
}

}  // namespace regex_analysis::charts
