#include "regex_analysis/charts/spilled_cells.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/compact_record.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "regex_analysis/tables/written_columns.hpp"

namespace regex_analysis::charts {

namespace {

// Where a slim row keeps the cell of one reference: its text (group 0) or
// group `group`.
struct Slot {
  std::size_t group = 0;
};

std::optional<Slot> slot_of(std::string_view ref) {
  const CaptureRef r = decode_capture_ref(ref);
  if (r.kind == CaptureRef::Kind::display) return Slot{0};
  if (r.kind != CaptureRef::Kind::name || !r.group || *r.group == 0 || *r.group > 4096) return std::nullopt;
  return Slot{*r.group};
}

// The cells that a spilled node's charts hold with the handle: the coded
// columns of the references charted last (a few, the most recent last,
// keyed by the reference as decoded, so that spellings of one reference
// share one column), and the references whose cells cannot be held, so
// that later charts of the same file do not try them again.
struct HeldCharts {
  spill::RowsStamp stamp;
  std::uint64_t rows = 0;
  std::vector<std::pair<std::string, std::shared_ptr<const tables::TextColumn>>> columns;
  std::vector<std::string> unheld;

  std::shared_ptr<const tables::TextColumn> find(std::string_view key) const {
    for (const auto& [k, column] : columns)
      if (k == key) return column;
    return nullptr;
  }
  bool cannot_hold(std::string_view key) const { return std::find(unheld.begin(), unheld.end(), key) != unheld.end(); }
  void note_unheld(std::string_view key) {
    if (!cannot_hold(key)) unheld.emplace_back(key);
  }
  // Keeps `column` as the most recent, and no more columns than `keep` or
  // the few held, whichever is more.
  void hold(std::string_view key, std::shared_ptr<const tables::TextColumn> column, std::size_t keep) {
    std::erase_if(columns, [&](const auto& c) { return c.first == key; });
    columns.emplace_back(std::string(key), std::move(column));
    const std::size_t most = std::max(keep, kHeldColumns);
    if (columns.size() > most) columns.erase(columns.begin(), columns.end() - static_cast<std::ptrdiff_t>(most));
  }

  // Coded columns held at most (but for a chart of more references).
  static constexpr std::size_t kHeldColumns = 4;
};

constexpr std::string_view kHeldKey = "spilled-chart-cells";

// The cells of a chart's references, a coded column for each.
struct HeldCells {
  std::uint64_t rows = 0;
  std::vector<std::string> refs;
  std::vector<Slot> slots;
  std::vector<std::shared_ptr<const tables::TextColumn>> columns;
};

// Distinct texts a held cell column may have: a number column of many
// values (times, sizes) is still held as codes, 4 bytes a row.
constexpr std::size_t kMaxCellTexts = std::size_t{1} << 17;

// Fills `row` with the cells of storage position `p`.
void fill(const HeldCells& held, std::uint64_t p, model::ResultLine& row) {
  for (std::size_t r = 0; r < held.slots.size(); ++r) {
    const std::string& text = held.columns[r]->texts[held.columns[r]->codes[p]];
    if (held.slots[r].group == 0)
      row.displayText.assign(text);
    else
      row.captures[held.slots[r].group].assign(text);
  }
}

model::ResultLine slim_row(const std::vector<Slot>& slots) {
  model::ResultLine row;
  std::size_t groups = 1;
  for (const auto& s : slots) groups = std::max(groups, s.group + 1);
  row.captures.resize(groups);
  return row;
}

class CellSource final : public RowSource {
 public:
  explicit CellSource(std::shared_ptr<const HeldCells> held) : held_(std::move(held)) {}
  std::uint64_t size() const override { return held_->rows; }
  bool random_access() const override { return true; }
  bool for_each(std::uint64_t sampleLimit, const RowVisitor& visit) const override {
    for_range(sampleLimit, 0, graph_sample_count(size(), sampleLimit), visit);
    return true;
  }
  void for_range(std::uint64_t sampleLimit, std::uint64_t from, std::uint64_t to,
                 const RowVisitor& visit) const override {
    const std::uint64_t n = size();
    model::ResultLine row = slim_row(held_->slots);
    for (std::uint64_t i = from; i < to; ++i) {
      fill(*held_, graph_sample_position(n, sampleLimit, i), row);
      visit(row);
    }
  }
  // The column whose text `fill` leaves in the reference's slot: that of
  // the last reference kept in the same slot.
  const tables::TextColumn* coded_cells(std::string_view reference) const override {
    const HeldCells& h = *held_;
    const tables::TextColumn* found = nullptr;
    for (std::size_t r = 0; r < h.refs.size(); ++r) {
      if (h.refs[r] != reference) continue;
      for (std::size_t s = r; s < h.slots.size(); ++s)
        if (h.slots[s].group == h.slots[r].group) found = h.columns[s].get();
      break;
    }
    return found;
  }

 private:
  std::shared_ptr<const HeldCells> held_;
};

// Reads the cells of `refs` (at `slots`) from the files, a column for
// each; none where the slim rows would not answer as the rows do, with the
// reference at fault in `culprit` when it is one alone.
std::optional<std::vector<std::shared_ptr<const tables::TextColumn>>> read_cells(
    const model::DiskResults& spill, const std::vector<std::string>& refs, const std::vector<Slot>& slots,
    std::optional<std::size_t>& culprit) {
  const HeldCells shape{spill.total_rows, refs, slots, {}};
  const HeldCells* held = &shape;
  const auto parts = spill::record_parts(spill.total_rows, tables::min_range_rows());
  std::vector<std::unique_ptr<tables::TextColumnBuilder>> builders;
  for (std::size_t r = 0; r < refs.size(); ++r)
    builders.push_back(std::make_unique<tables::TextColumnBuilder>(spill.total_rows, parts.size(), kMaxCellTexts));
  std::vector<model::ResultLine> slims(parts.size(), slim_row(held->slots));
  std::vector<spill::CompactRecord> records(parts.size());
  std::atomic<bool> exact{true};
  std::atomic<std::size_t> fault{refs.size()};
  auto at_fault = [&](std::size_t r) {
    fault.store(r);
    exact.store(false);
  };
  // Where the pair reads soundly, the cells are taken from each record's
  // text as `graph_capture_value` reads them from the row (a slot's group
  // when it has a non-empty one, else the display text), and once the
  // cells cannot serve the records are passed over.
  auto from_text = [&](std::size_t part, std::uint64_t at, std::string_view text) {
    if (!exact.load(std::memory_order_relaxed)) return true;
    spill::CompactRecord& rec = records[part];
    if (!spill::read_compact_record(text, rec)) return false;
    for (std::size_t r = 0; r < refs.size(); ++r) {
      const std::size_t g = held->slots[r].group;
      const std::string_view cell = g >= 1 && g < rec.captures.size() && !rec.captures[g].empty() ? rec.captures[g]
                                                                                               : rec.display_text;
      if (!builders[r]->add(part, at, cell)) {
        at_fault(r);
        return true;
      }
    }
    return true;
  };
  auto read = spill::for_each_record_in_parts(
      spill, parts, [&](std::size_t part, std::uint64_t at, std::string_view, model::ResultLine&& row) {
        if (!exact.load(std::memory_order_relaxed)) return;
        model::ResultLine& slim = slims[part];
        for (std::size_t r = 0; r < refs.size(); ++r) {
          const std::string_view cell = graph_capture_value(row, refs[r]);
          if (!builders[r]->add(part, at, cell)) return at_fault(r);
          if (held->slots[r].group == 0)
            slim.displayText.assign(cell);
          else
            slim.captures[held->slots[r].group].assign(cell);
        }
        // The slim row has to give every reference the row's own cell.
        for (std::size_t r = 0; r < refs.size(); ++r)
          if (graph_capture_value(slim, refs[r]) != graph_capture_value(row, refs[r])) return at_fault(r);
      },
      from_text);
  if (read && *read && !exact && fault.load() < refs.size()) culprit = fault.load();
  if (!read || !*read || !exact) return std::nullopt;
  std::vector<tables::RowRange> spans;
  for (const auto& p : parts) spans.push_back({p.from, p.to});
  std::vector<std::shared_ptr<const tables::TextColumn>> out;
  for (std::size_t r = 0; r < builders.size(); ++r) {
    auto column = builders[r]->finish(spans);
    if (!column->coded) {
      culprit = r;
      return std::nullopt;
    }
    out.push_back(std::move(column));
  }
  return out;
}

// The cells of the chart reference `ref` (a plain group) as recorded while
// the pair was written: null when they were not, a column not coded when
// they are not to be held.
std::shared_ptr<const tables::TextColumn> written_cells(const model::DiskResults& spill, std::string_view ref) {
  const auto group = tables::plain_group(ref);
  if (!group) return nullptr;
  const auto written = tables::held_written_columns(spill);
  return written ? written->column(*group, true, kMaxCellTexts) : nullptr;
}

}  // namespace

std::unique_ptr<RowSource> spilled_cell_source(const model::DiskResults& spill, const std::vector<std::string>& refs) {
  if (spill.view_order || refs.empty()) return nullptr;
  const auto stamp = spill::rows_stamp(spill);
  if (!stamp) return nullptr;
  auto cells = std::make_shared<HeldCells>();
  cells->rows = spill.total_rows;
  cells->refs = refs;
  cells->columns.resize(refs.size());
  auto next = std::make_shared<HeldCharts>();
  if (auto prior = std::static_pointer_cast<const HeldCharts>(spill.derived.find(kHeldKey));
      prior && prior->stamp == *stamp && prior->rows == spill.total_rows)
    *next = *prior;
  next->stamp = *stamp;
  next->rows = spill.total_rows;
  // What was learnt is kept whatever the answer.
  auto keep = [&] { spill.derived.put(kHeldKey, next); };
  std::vector<std::string> keys;
  std::vector<std::size_t> missing;
  for (std::size_t r = 0; r < refs.size(); ++r) {
    const auto slot = slot_of(refs[r]);
    if (!slot) return nullptr;
    keys.emplace_back(decode_capture_ref(refs[r]).text);
    // A slim row has one cell a slot: references sharing one must name
    // the same cell.
    for (std::size_t s = 0; s < r; ++s)
      if (cells->slots[s].group == slot->group && keys[s] != keys[r]) return nullptr;
    cells->slots.push_back(*slot);
    if (next->cannot_hold(keys[r])) return nullptr;
    if (auto held = next->find(keys[r])) {
      cells->columns[r] = std::move(held);
    } else if (auto written = written_cells(spill, refs[r])) {
      if (!written->coded) {
        next->note_unheld(keys[r]);
        keep();
        return nullptr;
      }
      cells->columns[r] = std::move(written);
    } else {
      missing.push_back(r);
    }
  }
  if (!missing.empty()) {
    std::vector<std::string> read_refs;
    std::vector<Slot> read_slots;
    for (const std::size_t r : missing) {
      read_refs.push_back(refs[r]);
      read_slots.push_back(cells->slots[r]);
    }
    std::optional<std::size_t> culprit;
    auto read = read_cells(spill, read_refs, read_slots, culprit);
    if (!read) {
      // A reference at fault alone is noted; otherwise all that were read.
      if (culprit) next->note_unheld(keys[missing[*culprit]]);
      else
        for (const std::size_t r : missing) next->note_unheld(keys[r]);
      keep();
      return nullptr;
    }
    for (std::size_t i = 0; i < missing.size(); ++i) cells->columns[missing[i]] = std::move((*read)[i]);
  }
  for (std::size_t r = 0; r < refs.size(); ++r) next->hold(keys[r], cells->columns[r], refs.size());
  keep();
  return std::make_unique<CellSource>(std::move(cells));
}

}  // namespace regex_analysis::charts
