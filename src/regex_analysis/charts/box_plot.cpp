// Box plot: per category the quartiles (by index, no interpolation),
// whiskers at 1.5 times the spread and the outliers beyond them. Values that
// are not finite are left out. Up to a cap the values are held; beyond it
// the quartiles of each category are narrowed on further walks of the rows
// and a last walk finds the whisker ends and the outliers, so memory follows
// the categories and the outliers, not the rows.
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

constexpr double kQuartiles[] = {0.25, 0.5, 0.75};

std::uint64_t quartile_rank(std::uint64_t n, double p) {
  return std::min(static_cast<std::uint64_t>(static_cast<double>(n - 1) * p), n - 1);
}

// Of two inlier ends, the one a walk over the values in ascending total
// order keeps: the smaller, or of equal ones (-0 and +0) the first in that
// order, for both ends.
bool better_min(double a, double b) { return total_order_less(a, b); }
bool better_max(double a, double b) { return a > b || (a == b && total_order_less(a, b)); }

// The whisker ends and outliers of one category once its quartiles are
// known; the ends are those of the ascending walk whatever order the values
// come in.
struct Whiskers {
  double lower = 0, upper = 0;
  bool any_inlier = false;
  void take(BoxData& b, double v) {
    if (v >= lower && v <= upper) {
      if (!any_inlier || better_min(v, b.min)) b.min = v;
      if (!any_inlier || better_max(v, b.max)) b.max = v;
      any_inlier = true;
    } else {
      b.outliers.push_back(v);
    }
  }
};

Whiskers whiskers_of(const BoxData& b) {
  const double spread = (b.q3 - b.q1) * 1.5;
  return Whiskers{b.q1 - spread, b.q3 + spread, false};
}

// The box of one category's values (at least one; left as they are): the
// quartiles selected, then one pass per part for the whisker ends and the
// outliers.
BoxData box_of(std::string label, std::span<const double> values) {
  const std::uint64_t n = values.size();
  BoxData b;
  b.label = std::move(label);
  const auto q = select_held_ranks(values, {quartile_rank(n, 0.25), quartile_rank(n, 0.5), quartile_rank(n, 0.75)});
  b.q1 = q[0];
  b.median = q[1];
  b.q3 = q[2];
  const Whiskers w = whiskers_of(b);
  struct Ends {
    bool any_inlier = false;
    double min = 0, max = 0;        // of the inliers
    double lowest = 0, highest = 0;  // of every value, in total order
    std::vector<double> outliers;
  };
  const auto parts = tables::split_rows(n);
  std::vector<Ends> ends(parts.size());
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    Ends& e = ends[p];
    e.lowest = e.highest = values[parts[p].from];
    for (std::uint64_t i = parts[p].from; i < parts[p].to; ++i) {
      const double v = values[i];
      if (total_order_less(v, e.lowest)) e.lowest = v;
      if (total_order_less(e.highest, v)) e.highest = v;
      if (v >= w.lower && v <= w.upper) {
        if (!e.any_inlier || better_min(v, e.min)) e.min = v;
        if (!e.any_inlier || better_max(v, e.max)) e.max = v;
        e.any_inlier = true;
      } else {
        e.outliers.push_back(v);
      }
    }
  });
  Ends all = std::move(ends[0]);
  for (std::size_t p = 1; p < ends.size(); ++p) {
    Ends& e = ends[p];
    if (total_order_less(e.lowest, all.lowest)) all.lowest = e.lowest;
    if (total_order_less(all.highest, e.highest)) all.highest = e.highest;
    if (e.any_inlier) {
      if (!all.any_inlier || better_min(e.min, all.min)) all.min = e.min;
      if (!all.any_inlier || better_max(e.max, all.max)) all.max = e.max;
      all.any_inlier = true;
    }
    all.outliers.insert(all.outliers.end(), e.outliers.begin(), e.outliers.end());
  }
  std::sort(all.outliers.begin(), all.outliers.end(), total_order_less);
  b.outliers = std::move(all.outliers);
  b.min = all.any_inlier ? all.min : all.lowest;
  b.max = all.any_inlier ? all.max : all.highest;
  return b;
}

// The one box "All" of `n` sampled rows that can be read by position: each
// part writes its finite values at the front of its own positions, and the
// parts are then moved together in row order.
BoxPlot one_box_by_parts(const RowSource& rows, std::uint64_t limit, std::uint64_t n, const std::string& yref) {
  auto values = std::make_unique_for_overwrite<double[]>(n);
  if (const auto* cells = rows.coded_cells(yref)) {
    // Cells held as codes: each distinct text read as a number once.
    const std::vector<double> numbers = text_numbers(*cells);
    const std::uint32_t* codes = cells->codes.data();
    const std::uint64_t size = rows.size();
    const Gathered g = gather_finite_by(
        n, [&](std::uint64_t i) { return numbers[codes[graph_sample_position(size, limit, i)]]; }, values.get());
    BoxPlot plot;
    if (g.count > 0) plot.boxes.push_back(box_of("All", std::span<const double>(values.get(), g.count)));
    return plot;
  }
  if (const auto held = rows.held()) {
    // Rows held in memory: the finite numbers of their column.
    const SampledRows s(*held, limit);
    const Gathered g = gather_finite(s, *number_column(s.rows, yref), values.get());
    BoxPlot plot;
    if (g.count > 0) plot.boxes.push_back(box_of("All", std::span<const double>(values.get(), g.count)));
    return plot;
  }
  const auto parts = tables::split_rows(n);
  std::vector<std::uint64_t> held(parts.size(), 0);
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    double* out = values.get() + parts[p].from;
    std::uint64_t mine = 0;  // counted here, not in `held`, which the other parts write beside
    rows.for_range(limit, parts[p].from, parts[p].to, [&](const model::ResultLine& row) {
      auto d = graph_parse_f64(graph_capture_value(row, yref));
      if (d && std::isfinite(*d)) out[mine++] = *d;
    });
    held[p] = mine;
  });
  std::uint64_t m = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    std::memmove(values.get() + m, values.get() + parts[p].from, held[p] * sizeof(double));
    m += held[p];
  }
  BoxPlot plot;
  if (m > 0) plot.boxes.push_back(box_of("All", std::span<const double>(values.get(), m)));
  return plot;
}

// The boxes of `count` sampled rows, the i-th at storage position
// `position_at(i)` (SampledRows::kNone for a row the sources skip), from
// their category codes in `cats` and their numbers (`value_at(position)`),
// in two passes on all cores: each part counts its finite values per
// category and finds the categories' first appearances, then writes its
// values into one array grouped by category, in row order.
template <class PositionAt, class ValueAt>
BoxPlot boxes_of_codes(std::uint64_t count, const tables::TextColumn& cats, const PositionAt& position_at,
                       const ValueAt& value_at) {
  const std::uint32_t* cc = cats.codes.data();
  const std::size_t codes = cats.texts.size();
  const auto ranges = tables::split_rows(count);
  std::vector<FirstSeen> seen;
  for (const auto& r : ranges) seen.emplace_back(codes, r.to - r.from);
  std::vector<std::vector<std::uint64_t>> counts(ranges.size());
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    auto& c = counts[part];
    c.assign(codes, 0);
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = position_at(i);
      if (p == SampledRows::kNone) continue;
      seen[part].take(cc[p], i);
      if (std::isfinite(value_at(p))) ++c[cc[p]];
    }
  });
  // Each category's stretch of the array, and where each part's values of
  // it begin.
  const auto order = join_first_seen(seen, codes);
  std::vector<std::uint64_t> start(codes, 0), total(codes, 0);
  std::uint64_t end = 0;
  for (const auto& e : order) {
    start[e.code] = end;
    for (auto& c : counts) {
      const std::uint64_t mine = c[e.code];
      c[e.code] = end;
      end += mine;
    }
    total[e.code] = end - start[e.code];
  }
  auto grouped = std::make_unique_for_overwrite<double[]>(end);
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    auto& next = counts[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = position_at(i);
      if (p == SampledRows::kNone) continue;
      const double v = value_at(p);
      if (std::isfinite(v)) grouped[next[cc[p]]++] = v;
    }
  });
  BoxPlot plot;
  for (const auto& e : order)
    if (total[e.code] > 0)
      plot.boxes.push_back(box_of(cats.texts[e.code], std::span<const double>(grouped.get() + start[e.code], total[e.code])));
  return plot;
}

// The boxes of rows held in memory, from their category codes and number
// column; none when the categories are too many to code.
std::optional<BoxPlot> boxes_of_columns(const HeldRows& held, std::uint64_t limit, const model::GraphConfig& config) {
  const SampledRows s(held, limit);
  const auto cats = chart_text_column(s.rows, config.xAxis->captureRef);
  if (!cats->coded) return std::nullopt;
  const auto numbers = number_column(s.rows, config.yAxes.front().captureRef);
  const double* vv = numbers->values.data();
  return boxes_of_codes(
      s.count, *cats, [&](std::uint64_t i) { return s.at(i); }, [&](std::uint64_t p) { return vv[p]; });
}

// The boxes of a source that holds both axes' cells as codes: each
// distinct text of the values read as a number once.
BoxPlot boxes_of_cells(const tables::TextColumn& cats, const tables::TextColumn& cells, std::uint64_t size,
                       std::uint64_t limit, std::uint64_t n) {
  const std::vector<double> numbers = text_numbers(cells);
  const std::uint32_t* vc = cells.codes.data();
  const double* number = numbers.data();
  return boxes_of_codes(
      n, cats, [&](std::uint64_t i) { return graph_sample_position(size, limit, i); },
      [&](std::uint64_t p) { return number[vc[p]]; });
}

// The boxes of `n` sampled rows that can be read by position, on all cores:
// each part finds its categories and parses its numbers once, the parts'
// categories are joined in order of first appearance, and the numbers are
// moved into one array grouped by category, in row order.
BoxPlot boxes_by_parts(const RowSource& rows, std::uint64_t limit, std::uint64_t n, const model::GraphConfig& config) {
  const std::string& yref = config.yAxes.front().captureRef;
  if (!config.xAxis) return one_box_by_parts(rows, limit, n, yref);
  if (const auto held = rows.held()) {
    if (auto done = boxes_of_columns(*held, limit, config)) return std::move(*done);
  }
  {
    const auto* cats = rows.coded_cells(config.xAxis->captureRef);
    const auto* cells = rows.coded_cells(yref);
    if (cats && cells) return boxes_of_cells(*cats, *cells, rows.size(), limit, n);
  }
  struct Part {
    TextMap<std::uint32_t> index;
    std::vector<std::string> labels;
    std::vector<std::uint64_t> counts;  // finite values per category of the part
    std::vector<double> values;
    std::vector<std::uint32_t> of;  // category of each value, the part's own number
  };
  const auto parts = tables::split_rows(n);
  std::vector<Part> found(parts.size());
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    Part& f = found[p];
    rows.for_range(limit, parts[p].from, parts[p].to, [&](const model::ResultLine& row) {
      const std::uint32_t c = index_of(
          f.index, f.labels, config.xAxis ? graph_capture_value(row, config.xAxis->captureRef) : std::string_view("All"));
      if (f.counts.size() < f.labels.size()) f.counts.resize(f.labels.size(), 0);
      auto d = graph_parse_f64(graph_capture_value(row, yref));
      if (!d || !std::isfinite(*d)) return;
      f.values.push_back(*d);
      f.of.push_back(c);
      ++f.counts[c];
    });
  });
  // Categories in order of first appearance over all parts.
  TextMap<std::uint32_t> index;
  std::vector<std::string> labels;
  std::vector<std::vector<std::uint32_t>> global(parts.size());
  for (std::size_t p = 0; p < parts.size(); ++p) {
    for (const auto& label : found[p].labels) global[p].push_back(index_of(index, labels, label));
    TextMap<std::uint32_t>().swap(found[p].index);
  }
  std::vector<std::uint64_t> total(labels.size(), 0);
  for (std::size_t p = 0; p < parts.size(); ++p)
    for (std::size_t l = 0; l < found[p].counts.size(); ++l) total[global[p][l]] += found[p].counts[l];
  std::vector<std::uint64_t> start(labels.size() + 1, 0);
  for (std::size_t g = 0; g < labels.size(); ++g) start[g + 1] = start[g] + total[g];
  // Where each part writes the next value of each of its categories.
  std::vector<std::vector<std::uint64_t>> at(parts.size());
  std::vector<std::uint64_t> next(start.begin(), start.end() - 1);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    for (std::size_t l = 0; l < found[p].counts.size(); ++l) {
      at[p].push_back(next[global[p][l]]);
      next[global[p][l]] += found[p].counts[l];
    }
  }
  auto grouped = std::make_unique_for_overwrite<double[]>(start.back());
  tables::run_row_parts(parts.size(), [&](std::size_t p) {
    Part& f = found[p];
    for (std::size_t i = 0; i < f.values.size(); ++i) grouped[at[p][f.of[i]]++] = f.values[i];
    std::vector<double>().swap(f.values);
    std::vector<std::uint32_t>().swap(f.of);
  });
  BoxPlot plot;
  for (std::size_t g = 0; g < labels.size(); ++g)
    if (total[g] > 0)
      plot.boxes.push_back(box_of(std::move(labels[g]), std::span<const double>(grouped.get() + start[g], total[g])));
  return plot;
}

struct Category {
  std::uint64_t count = 0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  std::vector<double> held;
};

}  // namespace

GraphDataResult aggregate_boxplot(const RowSource& rows, const model::GraphConfig& config) {
  return aggregate_boxplot_capped(rows, config, kBoxPlotValueCap);
}

GraphDataResult aggregate_boxplot_capped(const RowSource& rows, const model::GraphConfig& config,
                                         std::uint64_t valueCap) {
  if (config.yAxes.empty()) return graph_error("No Y axis configured");
  const std::string& yref = config.yAxes.front().captureRef;
  const std::uint64_t limit = config.sampleLimit.value_or(0);
  const std::uint64_t n = graph_sample_count(rows.size(), limit);
  if (rows.random_access() && n <= valueCap) return boxes_by_parts(rows, limit, n, config);
  TextMap<std::uint32_t> index;
  std::vector<std::string> labels;
  std::vector<Category> categories;
  std::uint64_t held = 0;
  bool overflow = false;
  auto category_of = [&](const model::ResultLine& row) -> std::string_view {
    return config.xAxis ? graph_capture_value(row, config.xAxis->captureRef) : std::string_view("All");
  };
  // Calls `visit(category, value)` for every finite value of the walk.
  auto walk_values = [&](const auto& visit) {
    return rows.for_each(limit, [&](const model::ResultLine& row) {
      auto d = graph_parse_f64(graph_capture_value(row, yref));
      if (!d || !std::isfinite(*d)) return;
      auto it = index.find(category_of(row));
      if (it != index.end()) visit(it->second, *d);
    });
  };

  rows.for_each(limit, [&](const model::ResultLine& row) {
    const std::uint32_t c = index_of(index, labels, category_of(row));
    if (categories.size() < labels.size()) {
      categories.resize(labels.size());
      // The one category of a plot without categories holds every value:
      // its room is taken once rather than doubled as it fills.
      if (!config.xAxis) categories[0].held.reserve(std::min(n, valueCap));
    }
    auto d = graph_parse_f64(graph_capture_value(row, yref));
    if (!d || !std::isfinite(*d)) return;
    Category& cat = categories[c];
    ++cat.count;
    cat.lo = std::min(cat.lo, *d);
    cat.hi = std::max(cat.hi, *d);
    if (held < valueCap) {
      cat.held.push_back(*d);
      ++held;
    } else {
      overflow = true;
    }
  });

  BoxPlot plot;
  if (!overflow) {
    for (std::size_t c = 0; c < categories.size(); ++c)
      if (categories[c].count > 0) plot.boxes.push_back(box_of(std::move(labels[c]), categories[c].held));
    return plot;
  }

  // Too many to hold: each category's quartiles by narrowing walks.
  for (auto& cat : categories) std::vector<double>().swap(cat.held);
  std::vector<std::uint32_t> shown;
  std::vector<BoxData> boxes;
  for (std::uint32_t c = 0; c < categories.size(); ++c) {
    const Category& cat = categories[c];
    if (cat.count == 0) continue;
    std::vector<std::uint64_t> ranks;
    for (double p : kQuartiles) ranks.push_back(quartile_rank(cat.count, p));
    auto walk = [&](const ValueVisitor& visit) {
      return walk_values([&](std::uint32_t of, double v) {
        if (of == c) visit(v);
      });
    };
    const auto q = select_ranks(walk, cat.count, cat.lo, cat.hi, ranks, valueCap, [](double) {});
    if (q.size() != 3) return graph_error("No values found for Y axis");  // the rows could not be read again
    BoxData b;
    b.label = labels[c];
    b.q1 = q[0];
    b.median = q[1];
    b.q3 = q[2];
    shown.push_back(c);
    boxes.push_back(std::move(b));
  }
  std::vector<std::int64_t> slot(categories.size(), -1);
  std::vector<Whiskers> whiskers;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    slot[shown[i]] = static_cast<std::int64_t>(i);
    whiskers.push_back(whiskers_of(boxes[i]));
  }
  const bool read = walk_values([&](std::uint32_t c, double v) {
    if (slot[c] >= 0) whiskers[static_cast<std::size_t>(slot[c])].take(boxes[static_cast<std::size_t>(slot[c])], v);
  });
  if (!read) return graph_error("No values found for Y axis");  // the rows could not be read again
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    auto& b = boxes[i];
    std::stable_sort(b.outliers.begin(), b.outliers.end(), total_order_less);
    if (!whiskers[i].any_inlier) {
      b.min = categories[shown[i]].lo;
      b.max = categories[shown[i]].hi;
    }
    plot.boxes.push_back(std::move(b));
  }
  return plot;
}

}  // namespace regex_analysis::charts
