// Number and text columns of the charts over a node's rows in memory.
#include "regex_analysis/charts/chart_columns.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/tables/row_parts.hpp"

namespace regex_analysis::charts {

// Decodes the reference once, so that each read only switches on the kind. A display reference
// wins over a list, and a list over a numbered group; what is left is treated as a name.
ChartCellReader::ChartCellReader(const model::NodeRows& rows, std::string_view reference)
    : rows_(rows), reference_(reference), row_(rows) {
  const CaptureRef ref = decode_capture_ref(reference);
  if (ref.kind == CaptureRef::Kind::display) {
    kind_ = Kind::display;
  } else if (ref.kind == CaptureRef::Kind::list) {
    kind_ = Kind::whole;
  } else if (ref.group) {
    kind_ = Kind::group;
    group_ = *ref.group;
  } else {
    kind_ = Kind::name;  // a scoped capture, or else the empty text
  }
}

// Goes through the full row, so it holds for every kind of reference; the shortcuts in read() fall
// back to it.
std::string_view ChartCellReader::whole(std::uint64_t i) { return graph_capture_value(row_(i), reference_); }

std::string_view ChartCellReader::read(std::uint64_t i) {
  switch (kind_) {
    case Kind::display: return rows_.display_text(i, cursor_, scratch_);
    case Kind::group: {
      // A row with scoped captures may name one like the number.
      const auto g = rows_.group_text(i, group_, cursor_, scratch_);
      if (!g) return whole(i);
      // Group 0 and an empty group both answer with the display text: if group 2 matched nothing
      // in row i, the cell is the row's display text, not an empty one.
      if (group_ >= 1 && !g->empty()) return *g;
      return rows_.display_text(i, cursor_, scratch_);
    }
    case Kind::name:
      // Only whether group_text answers at all matters here, its text is not used: no answer sends
      // the row to the full lookup by name, any answer makes the cell empty.
      if (!rows_.group_text(i, 0, cursor_, scratch_)) return whole(i);
      return {};
    case Kind::whole: break;
  }
  return whole(i);
}

namespace {

constexpr double kExactSumsBelow = 9007199254740992.0;  // 2^53

// Each part writes only its own positions of the presized array and its own tally, so the parts
// need no lock; the tallies are joined after the walk.
std::shared_ptr<const NumberColumn> build_numbers(const model::NodeRows& rows, std::string_view reference) {
  auto out = std::make_shared<NumberColumn>();
  out->rows = rows.size();
  out->values.resize(out->rows);
  const double none = std::bit_cast<double>(kNoNumberBits);
  const auto ranges = tables::split_rows(out->rows);
  struct Part {
    std::uint64_t numbers = 0;
    double magnitude = 0;
    bool whole = true;
  };
  std::vector<Part> parts(ranges.size());
  tables::for_each_row_range(ranges, [&](std::size_t part, tables::RowRange r) {
    ChartCellReader cell(rows, reference);
    double* values = out->values.data();
    Part mine;
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const auto d = graph_parse_f64(cell.read(i));
      values[i] = d ? *d : none;
      if (!d) continue;
      ++mine.numbers;
      // NaN fails the comparison with its own truncation, and infinity passes that but fails the
      // bound. One cell of 0.5 is enough to clear the flag for the whole column.
      mine.whole = mine.whole && *d == std::trunc(*d) && std::fabs(*d) < kExactSumsBelow;
      mine.magnitude += std::fabs(*d);
    }
    parts[part] = mine;
  });
  double magnitude = 0;
  for (const auto& part : parts) {
    out->numbers += part.numbers;
    out->sums_exact = out->sums_exact && part.whole;
    magnitude += part.magnitude;
  }
  // Cells can pass one by one and still fail together: two of 5e15 are each below 2^53, but their
  // magnitudes add up to 1e16.
  out->sums_exact = out->sums_exact && magnitude < kExactSumsBelow;
  return out;
}

// The cast is unchecked, so a key must belong to one column type; the callers' differing prefixes
// see to that. A column built for another row count is treated as absent.
template <class Column>
std::shared_ptr<const Column> held(const model::NodeRows& rows, const std::string& key) {
  auto found = std::static_pointer_cast<const Column>(rows.derived().find(key));
  return found && found->rows == rows.size() ? found : nullptr;
}

}  // namespace

FirstSeen::FirstSeen(std::size_t codes, std::uint64_t rows) : seen(codes, 0) {
  // A part can meet no more codes than it has rows: 1000 codes over 10 rows reserve 10 entries.
  order.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(codes, rows)));
}

std::vector<FirstSeen::Entry> join_first_seen(const std::vector<FirstSeen>& parts, std::size_t codes) {
  std::vector<std::uint8_t> seen(codes, 0);
  std::vector<FirstSeen::Entry> out;
  // Parts must come in row order, since the first part to name a code decides its row.
  for (const auto& part : parts)
    for (const auto& e : part.order)
      if (!seen[e.code]) seen[e.code] = 1, out.push_back(e);
  return out;
}

std::vector<tables::RowRange> split_at_most(std::uint64_t count, std::uint64_t most_parts) {
  const std::uint64_t parts = std::max<std::uint64_t>(1, most_parts);
  // Rounded up: 10 rows in at most 4 parts ask for 3 rows each, where 2 would allow a fifth part.
  return tables::split_rows(count, std::max(tables::min_range_rows(), (count + parts - 1) / parts));
}

Gathered gather_finite(const SampledRows& s, const NumberColumn& column, double* out) {
  const double* values = column.values.data();
  return gather_finite_by(
      s.count,
      [&](std::uint64_t i) {
        const std::uint64_t p = s.at(i);
        // A skipped row becomes NaN, which the finite test then drops.
        return p == SampledRows::kNone ? std::numeric_limits<double>::quiet_NaN() : values[p];
      },
      out);
}

std::vector<double> text_numbers(const tables::TextColumn& column) {
  std::vector<double> out(column.texts.size());
  const double none = std::bit_cast<double>(kNoNumberBits);
  tables::for_each_row_range(tables::split_rows(out.size()), [&](std::size_t, tables::RowRange r) {
    for (std::uint64_t c = r.from; c < r.to; ++c) out[c] = graph_parse_f64(column.texts[c]).value_or(none);
  });
  return out;
}

std::shared_ptr<const NumberColumn> number_column(const model::NodeRows& rows, std::string_view reference) {
  const std::string key = "chart-number:" + std::string(reference);
  if (auto found = held<NumberColumn>(rows, key)) return found;
  auto built = build_numbers(rows, reference);
  rows.derived().put(key, built);
  return built;
}

std::shared_ptr<const tables::TextColumn> chart_text_column(const model::NodeRows& rows, std::string_view reference) {
  const std::string key = "chart-text:" + std::string(reference);
  if (auto found = held<tables::TextColumn>(rows, key)) return found;
  std::shared_ptr<const tables::TextColumn> built =
      tables::code_cells(rows.size(), [&]() -> tables::CellTextReader {
        // Every reader made here has its own cell reader, as cursor and scratch text change with
        // each read; copies of one reader share it.
        auto cell = std::make_shared<ChartCellReader>(rows, reference);
        return [cell](std::uint64_t i) { return cell->read(i); };
      });
  rows.derived().put(key, built);
  return built;
}

}  // namespace regex_analysis::charts
