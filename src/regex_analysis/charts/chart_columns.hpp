// The values of one axis of a node's rows in memory, read once by the chart
// value rules on all cores and kept with the rows until they change: each
// cell's number (or the mark of no number), or each cell's text as a code
// into the distinct texts. The aggregations then work over these columns.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/charts/row_source.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/text_column.hpp"

namespace regex_analysis::charts {

// The bits that stand for a cell that is no number: a signalling NaN, which
// the number rule never answers (its NaNs are quiet).
inline constexpr std::uint64_t kNoNumberBits = 0x7ff0000000000001ull;
inline bool is_number(double v) { return std::bit_cast<std::uint64_t>(v) != kNoNumberBits; }

struct NumberColumn {
  std::uint64_t rows = 0;
  std::vector<double> values;  // by storage position
  std::uint64_t numbers = 0;   // cells that are a number
  // Every number whole and the magnitudes of all together below 2^53: sums
  // over any of the cells, each at most once, are exact in any grouping.
  bool sums_exact = true;
};

// The numbers of the cells of `reference`, built on first use.
std::shared_ptr<const NumberColumn> number_column(const model::NodeRows& rows, std::string_view reference);

// The texts of the cells of `reference` coded in order of first appearance
// in storage order, built on first use; not coded when they are too many.
std::shared_ptr<const tables::TextColumn> chart_text_column(const model::NodeRows& rows, std::string_view reference);

// The rows of held rows kept by thinning to a sample limit, by their
// storage positions.
struct SampledRows {
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  SampledRows(const HeldRows& held, std::uint64_t limit)
      : rows(*held.rows), order(held.order), n(held.size()), limit(limit), count(graph_sample_count(n, limit)) {}
  // The storage position of the i-th kept row; kNone where the view order
  // names a position past the rows, a row the sources skip.
  std::uint64_t at(std::uint64_t i) const {
    const std::uint64_t v = graph_sample_position(n, limit, i);
    const std::uint64_t p = order ? (*order)[v] : v;
    return p < rows.size() ? p : kNone;
  }
  const model::NodeRows& rows;
  const model::ViewOrder* order;
  std::uint64_t n, limit, count;
};

// The codes of a text column in the order they first appear among the rows
// one part reads, each with the (sampled) row where it first does.
struct FirstSeen {
  struct Entry {
    std::uint32_t code;
    std::uint64_t row;
  };
  FirstSeen(std::size_t codes, std::uint64_t rows);
  void take(std::uint32_t code, std::uint64_t row) {
    if (seen[code]) return;
    seen[code] = 1;
    order.push_back({code, row});
  }
  std::vector<std::uint8_t> seen;  // by code
  std::vector<Entry> order;
};

// The parts' first appearances joined in part order: each code once, where
// it first appears among all rows.
std::vector<FirstSeen::Entry> join_first_seen(const std::vector<FirstSeen>& parts, std::size_t codes);

// The rows [0, count) cut for all cores, into no more parts than
// `most_parts` (at least one).
std::vector<tables::RowRange> split_at_most(std::uint64_t count, std::uint64_t most_parts);

// The finite numbers of `column` at the kept rows, in row order, written to
// `out` (room for s.count) on all cores: how many, and the lowest and the
// highest (of equal ones the first).
struct Gathered {
  std::uint64_t count = 0;
  double lo = 0, hi = 0;
};
Gathered gather_finite(const SampledRows& s, const NumberColumn& column, double* out);

// The same of the values `value_at(i)` of the rows [0, count), a row whose
// value is not finite being left out.
template <class ValueAt>
Gathered gather_finite_by(std::uint64_t count, const ValueAt& value_at, double* out) {
  const auto ranges = tables::split_rows(count);
  std::vector<Gathered> found(ranges.size());
  // Each part writes at the front of its own positions; the parts are then
  // moved together in row order.
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    Gathered f{0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double* to = out + r.from;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const double v = value_at(i);
      if (!std::isfinite(v)) continue;  // no number is a NaN too
      to[f.count++] = v;
      f.lo = std::min(f.lo, v);
      f.hi = std::max(f.hi, v);
    }
    found[part] = f;
  });
  Gathered all{0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (std::size_t part = 0; part < ranges.size(); ++part) {
    std::memmove(out + all.count, out + ranges[part].from, found[part].count * sizeof(double));
    all.count += found[part].count;
    all.lo = std::min(all.lo, found[part].lo);
    all.hi = std::max(all.hi, found[part].hi);
  }
  return all;
}

// The number of each distinct text of a coded column by the chart value
// rule (the mark of no number where it is none), by code, on all cores.
std::vector<double> text_numbers(const tables::TextColumn& column);

// Reads the cells of one reference by storage position, as
// graph_capture_value reads them from the whole row, but from the row's
// own group or display text where that gives the same answer. Each answer
// stays valid until the next read. One per thread.
class ChartCellReader {
 public:
  ChartCellReader(const model::NodeRows& rows, std::string_view reference);
  std::string_view read(std::uint64_t i);

 private:
  enum class Kind { display, group, name, whole };
  std::string_view whole(std::uint64_t i);

  const model::NodeRows& rows_;
  std::string reference_;
  Kind kind_ = Kind::whole;
  std::uint64_t group_ = 0;
  model::RowReader row_;
  model::LogCursor cursor_;
  std::string scratch_;
};

}  // namespace regex_analysis::charts
