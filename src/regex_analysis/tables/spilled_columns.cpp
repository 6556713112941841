#include "regex_analysis/tables/spilled_columns.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "regex_analysis/tables/key_bits.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/sort_keys.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/written_columns.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

struct HeldText {
  std::string capture_ref;
  spill::RowsStamp stamp;
  std::shared_ptr<const TextColumn> column;
};

constexpr std::string_view kTextKey = "spilled-text";

std::vector<RowRange> ranges_of(const std::vector<spill::RecordPart>& parts) {
  std::vector<RowRange> out;
  for (const auto& p : parts) out.push_back({p.from, p.to});
  return out;
}

using namespace key_bits;
// Distinct texts a part of a sorted column may hold before the column is
// left to the sort over whole rows.
constexpr std::size_t kMaxPartTexts = std::size_t{1} << 20;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One part of a sorted column: what its numbers need of the keys, and its
// distinct texts, the keys of its text cells being codes among them.
struct SortPart {
  bool wide = false, floats = false, past_53 = false, too_many = false, canonical = true;
  std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> texts;
  std::string scratch;
};

}  // namespace

namespace {

// The column of a plain group reference from the columns recorded while
// the pair was written, kept as a column read from the files would be.
std::shared_ptr<const TextColumn> written_text_column(const DiskResults& spill, std::string_view capture_ref) {
  const auto group = plain_group(capture_ref);
  if (!group) return nullptr;
  const auto written = held_written_columns(spill);
  if (!written) return nullptr;
  auto column = written->column(*group, false, kMaxCodedTexts);
  const auto stamp = spill::rows_stamp(spill);
  if (column && stamp)
    spill.derived.put(kTextKey, std::make_shared<const HeldText>(HeldText{std::string(capture_ref), *stamp, column}));
  return column;
}

}  // namespace

std::shared_ptr<const TextColumn> held_spilled_text_column(const DiskResults& spill, std::string_view capture_ref) {
  auto held = std::static_pointer_cast<const HeldText>(spill.derived.find(kTextKey));
  if (held && held->capture_ref == capture_ref && held->column->rows == spill.total_rows) {
    const auto stamp = spill::rows_stamp(spill);
    if (stamp && held->stamp == *stamp) return held->column;
  }
  return written_text_column(spill, capture_ref);
}

std::expected<std::shared_ptr<const TextColumn>, std::string> spilled_text_column(const DiskResults& spill,
                                                                                std::string_view capture_ref) {
  if (auto held = held_spilled_text_column(spill, capture_ref)) return held;
  const auto stamp = spill::rows_stamp(spill);
  const auto parts = spill::record_parts(spill.total_rows, min_range_rows());
  TextColumnBuilder builder(spill.total_rows, parts.size());
  const CellReader cell(capture_ref);
  auto read = spill::for_each_record_in_parts(
      spill, parts, [&](std::size_t part, std::uint64_t at, std::string_view, ResultLine&& row) {
        builder.add(part, at, cell.read(row));
      });
  if (!read) return std::unexpected(read.error());
  if (!*read) return nullptr;
  auto column = builder.finish(ranges_of(parts));
  if (stamp) spill.derived.put(kTextKey, std::make_shared<const HeldText>(HeldText{std::string(capture_ref), *stamp, column}));
  return column;
}

std::expected<std::shared_ptr<SpilledSortColumn>, std::string> spilled_sort_column(const DiskResults& spill,
                                                                                 const TableColumnSpec& column) {
  const ColumnSortType type = column.sortType.value_or(ColumnSortType::string);
  const std::uint64_t n = spill.total_rows;
  auto out = std::make_shared<SpilledSortColumn>();
  SortColumn& keys = out->keys;
  keys.rows = n;
  keys.keys.resize(n);
  keys.is_text.resize(n);
  const auto parts = spill::record_parts(n, min_range_rows());
  std::vector<SortPart> facts(parts.size());
  const CellReader cell(column.captureRef);
  auto read = spill::for_each_record_in_parts(
      spill, parts, [&](std::size_t part, std::uint64_t i, std::string_view line, ResultLine&& row) {
        SortPart& f = facts[part];
        if (f.canonical) {
          f.scratch.clear();
          f.canonical = model::write_result_line(f.scratch, row).has_value() && f.scratch == line;
        }
        if (f.wide || f.too_many) return;
        const std::string_view text = cell.read(row);
        auto number = cell_number_key(text, type);
        if (!number) {
          keys.is_text[i] = kText;
          auto it = f.texts.find(text);
          if (it == f.texts.end()) {
            if (f.texts.size() == kMaxPartTexts) {
              f.too_many = true;
              return;
            }
            it = f.texts.emplace(std::string(text), f.texts.size()).first;
          }
          keys.keys[i] = it->second;
        } else if (const auto* d = std::get_if<double>(&*number)) {
          keys.is_text[i] = kFloat;
          keys.keys[i] = float_key(*d);
          f.floats = true;
        } else {
          const SortInteger& v = std::get<SortInteger>(*number);
          if (!v.is_small() || v.small() < INT64_MIN || v.small() > INT64_MAX) {
            f.wide = true;
            return;
          }
          const auto s = static_cast<std::int64_t>(v.small());
          keys.is_text[i] = kInteger;
          keys.keys[i] = static_cast<std::uint64_t>(s);
          if (s > kExactInDouble || s < -kExactInDouble) f.past_53 = true;
        }
      });
  if (!read) return std::unexpected(read.error());
  if (!*read) return nullptr;
  bool wide = false, floats = false, past_53 = false;
  for (const auto& f : facts) {
    wide |= f.wide || f.too_many, floats |= f.floats, past_53 |= f.past_53;
    out->canonical = out->canonical && f.canonical;
  }
  if (wide || (floats && past_53)) {
    keys.exact = false;
    keys.keys = {};
    keys.is_text = {};
    return out;
  }
  // Each part's text codes become ranks among all distinct texts in byte order.
  std::vector<std::string_view> distinct;
  for (const auto& f : facts)
    for (const auto& [text, code] : f.texts) distinct.push_back(text);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::vector<std::uint64_t>> rank(facts.size());
  for (std::size_t k = 0; k < facts.size(); ++k) {
    rank[k].resize(facts[k].texts.size());
    for (const auto& [text, code] : facts[k].texts)
      rank[k][code] =
          static_cast<std::uint64_t>(std::lower_bound(distinct.begin(), distinct.end(), text) - distinct.begin());
  }
  std::vector<RowRange> ranges;
  for (const auto& p : parts) ranges.push_back({p.from, p.to});
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      auto& kind = keys.is_text[i];
      if (kind == kInteger) {
        const auto s = static_cast<std::int64_t>(keys.keys[i]);
        keys.keys[i] = floats ? float_key(static_cast<double>(s)) : static_cast<std::uint64_t>(s) ^ kSign;
      } else if (kind == kText) {
        keys.keys[i] = rank[part][keys.keys[i]];
      }
      kind = kind == kText ? 1 : 0;
    }
  });
  return out;
}

}  // namespace regex_analysis::tables
