#include "regex_analysis/charts/spilled_cells.hpp"

#include <atomic>
#include <charconv>
#include <optional>

#include "regex_analysis/charts/chart_values.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/record_strings.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/text_column.hpp"
#include "util/unicode_space.hpp"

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

// The held cells: one coded column per reference. A record of cells that
// could not be held (`columns` empty) keeps later charts of the same file
// from trying again.
struct HeldCells {
  std::vector<std::string> refs;
  spill::RowsStamp stamp;
  std::uint64_t rows = 0;
  std::vector<Slot> slots;
  std::vector<std::shared_ptr<const tables::TextColumn>> columns;
};

constexpr std::string_view kKey = "spilled-chart-cells";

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

 private:
  std::shared_ptr<const HeldCells> held_;
};

// Reads the cells from the files; null where the slim rows would not answer
// as the rows do.
std::shared_ptr<const HeldCells> read_cells(const model::DiskResults& spill, const std::vector<std::string>& refs,
                                            const spill::RowsStamp& stamp) {
  auto held = std::make_shared<HeldCells>();
  held->refs = refs;
  held->stamp = stamp;
  held->rows = spill.total_rows;
  for (const auto& r : refs) {
    auto slot = slot_of(r);
    if (!slot) return nullptr;
    held->slots.push_back(*slot);
  }
  const auto parts = spill::record_parts(spill.total_rows, tables::min_range_rows());
  std::vector<std::unique_ptr<tables::TextColumnBuilder>> builders;
  for (std::size_t r = 0; r < refs.size(); ++r)
    builders.push_back(std::make_unique<tables::TextColumnBuilder>(spill.total_rows, parts.size(), kMaxCellTexts));
  std::vector<model::ResultLine> slims(parts.size(), slim_row(held->slots));
  std::vector<spill::RecordStrings> strings(parts.size());
  std::atomic<bool> exact{true};
  // Where the pair reads soundly, the cells are taken from each record's
  // text as `graph_capture_value` reads them from the row (a slot's group
  // when it has a non-empty one, else the display text), and once the
  // cells cannot serve the records are passed over.
  auto from_text = [&](std::size_t part, std::uint64_t at, std::string_view text) {
    if (!exact.load(std::memory_order_relaxed)) return true;
    spill::RecordStrings& rec = strings[part];
    if (!spill::read_record_strings(text, rec)) return false;
    for (std::size_t r = 0; r < refs.size(); ++r) {
      const std::size_t g = held->slots[r].group;
      const std::string_view cell = g >= 1 && g < rec.captures.size() && !rec.captures[g].empty() ? rec.captures[g]
                                                                                               : rec.display_text;
      if (!builders[r]->add(part, at, cell)) {
        exact.store(false);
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
          if (!builders[r]->add(part, at, cell)) return exact.store(false);
          if (held->slots[r].group == 0)
            slim.displayText.assign(cell);
          else
            slim.captures[held->slots[r].group].assign(cell);
        }
        // The slim row has to give every reference the row's own cell.
        for (std::size_t r = 0; r < refs.size(); ++r)
          if (graph_capture_value(slim, refs[r]) != graph_capture_value(row, refs[r])) return exact.store(false);
      },
      from_text);
  if (!read || !*read || !exact) return nullptr;
  std::vector<tables::RowRange> spans;
  for (const auto& p : parts) spans.push_back({p.from, p.to});
  for (auto& b : builders) {
    auto column = b->finish(spans);
    if (!column->coded) return nullptr;
    held->columns.push_back(std::move(column));
  }
  return held;
}

}  // namespace

std::unique_ptr<RowSource> spilled_cell_source(const model::DiskResults& spill, const std::vector<std::string>& refs) {
  if (spill.view_order || refs.empty()) return nullptr;
  const auto stamp = spill::rows_stamp(spill);
  if (!stamp) return nullptr;
  auto held = std::static_pointer_cast<const HeldCells>(spill.derived.find(kKey));
  if (!held || held->refs != refs || held->stamp != *stamp || held->rows != spill.total_rows) {
    held = read_cells(spill, refs, *stamp);
    if (!held) {
      auto none = std::make_shared<HeldCells>();
      none->refs = refs;
      none->stamp = *stamp;
      none->rows = spill.total_rows;
      spill.derived.put(kKey, std::move(none));
      return nullptr;
    }
    spill.derived.put(kKey, held);
  }
  if (held->columns.empty()) return nullptr;
  return std::make_unique<CellSource>(std::move(held));
}

}  // namespace regex_analysis::charts
