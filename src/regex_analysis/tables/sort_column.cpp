#include "regex_analysis/tables/sort_column.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "regex_analysis/tables/parallel_sort.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/sort_keys.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "regex_analysis/tables/text_column.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

// The kind of a cell's number while the keys are made; a text's key is its
// code among its part's texts until the finish.
enum Kind : std::uint8_t { kInteger, kFloat, kText };

constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
constexpr std::uint64_t kSign = std::uint64_t{1} << 63;

// A double as an unsigned key of the same order; both zeros are one key.
inline std::uint64_t float_key(double d) {
  if (d == 0) d = 0;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits & kSign) ? ~bits : bits | kSign;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// What one part found of its numbers, and its distinct texts, the keys of
// its text cells being codes among them until the finish.
struct alignas(64) SortColumnBuilder::Part {
  bool wide = false;       // an integer that no 64-bit key holds
  bool floats = false;     // a float
  bool past_53 = false;    // an integer a double does not hold exactly
  bool too_many = false;   // more distinct texts than the part may hold
  std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> texts;
};

SortColumnBuilder::SortColumnBuilder(std::uint64_t rows, std::size_t parts, ColumnSortType type,
                                     std::size_t max_part_texts)
    : rows_(rows), type_(type), max_part_texts_(max_part_texts), parts_(parts), keys_(rows), kinds_(rows) {}
SortColumnBuilder::SortColumnBuilder(SortColumnBuilder&&) noexcept = default;
SortColumnBuilder::~SortColumnBuilder() = default;

bool SortColumnBuilder::taking(std::size_t part) const { return !parts_[part].wide && !parts_[part].too_many; }

void SortColumnBuilder::add(std::size_t part, std::uint64_t at, std::string_view cell) {
  Part& f = parts_[part];
  auto number = cell_number_key(cell, type_);
  if (!number) {
    auto it = f.texts.find(cell);
    if (it == f.texts.end()) {
      if (f.texts.size() == max_part_texts_) {
        f.too_many = true;
        return;
      }
      it = f.texts.emplace(std::string(cell), f.texts.size()).first;
    }
    kinds_[at] = kText;
    keys_[at] = it->second;
  } else if (const auto* d = std::get_if<double>(&*number)) {
    kinds_[at] = kFloat;
    keys_[at] = float_key(*d);
    f.floats = true;
  } else {
    const SortInteger& v = std::get<SortInteger>(*number);
    if (!v.is_small() || v.small() < INT64_MIN || v.small() > INT64_MAX) {
      f.wide = true;
      return;
    }
    const auto s = static_cast<std::int64_t>(v.small());
    kinds_[at] = kInteger;
    keys_[at] = static_cast<std::uint64_t>(s);
    if (s > kExactInDouble || s < -kExactInDouble) f.past_53 = true;
  }
}

SortColumn SortColumnBuilder::finish(const std::vector<RowRange>& ranges) {
  SortColumn out;
  out.rows = rows_;
  bool inexact = false, floats = false, past_53 = false;
  for (const auto& f : parts_) inexact |= f.wide || f.too_many, floats |= f.floats, past_53 |= f.past_53;
  if (inexact || (floats && past_53)) {
    out.exact = false;
    return out;
  }
  // Each part's text codes become ranks among all distinct texts in byte order.
  std::vector<std::string_view> distinct;
  for (const auto& f : parts_)
    for (const auto& [text, code] : f.texts) distinct.push_back(text);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::vector<std::uint64_t>> rank(parts_.size());
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    rank[k].resize(parts_[k].texts.size());
    for (const auto& [text, code] : parts_[k].texts)
      rank[k][code] =
          static_cast<std::uint64_t>(std::lower_bound(distinct.begin(), distinct.end(), text) - distinct.begin());
  }
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      auto& kind = kinds_[i];
      if (kind == kInteger) {
        const auto s = static_cast<std::int64_t>(keys_[i]);
        keys_[i] = floats ? float_key(static_cast<double>(s)) : static_cast<std::uint64_t>(s) ^ kSign;
      } else if (kind == kText) {
        keys_[i] = rank[part][keys_[i]];
      }
      kind = kind == kText ? 1 : 0;
    }
  });
  out.keys = std::move(keys_);
  out.is_text = std::move(kinds_);
  return out;
}

namespace {

// A column sorted as texts whose cells are coded: each key is its code's
// rank in byte order.
bool build_from_codes(const NodeRows& rows, const TableColumnSpec& column, SortColumn& out) {
  const auto codes = text_column(rows, column.captureRef);
  if (!codes->coded) return false;
  out.keys.resize(out.rows);
  out.is_text.resize(out.rows);
  std::vector<std::uint32_t> rank(codes->texts.size());
  for (std::uint32_t r = 0; r < codes->by_text.size(); ++r) rank[codes->by_text[r]] = r;
  for_each_row_range(split_rows(out.rows), [&](std::size_t, RowRange r) {
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      out.keys[i] = rank[codes->codes[i]];
      out.is_text[i] = 1;
    }
  });
  return true;
}

std::shared_ptr<const SortColumn> build(const NodeRows& rows, const TableColumnSpec& column) {
  const ColumnSortType type = column.sortType.value_or(ColumnSortType::string);
  const std::uint64_t n = rows.size();
  auto out = std::make_shared<SortColumn>();
  out->rows = n;
  if (type == ColumnSortType::string && build_from_codes(rows, column, *out)) return out;
  const auto ranges = split_rows(n);
  SortColumnBuilder builder(n, ranges.size(), type);
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    StoreCellReader cell(rows, column.captureRef);
    for (std::uint64_t i = r.from; i < r.to && builder.taking(part); ++i) builder.add(part, i, cell.read(i));
  });
  *out = builder.finish(ranges);
  return out;
}

std::string cache_key(const TableColumnSpec& column) {
  const ColumnSortType type = column.sortType.value_or(ColumnSortType::string);
  return "sort:" + std::to_string(static_cast<unsigned>(type)) + ":" + column.captureRef;
}

}  // namespace

std::shared_ptr<const SortColumn> sort_column(const NodeRows& rows, const TableColumnSpec& column) {
  const std::string key = cache_key(column);
  if (auto held = std::static_pointer_cast<const SortColumn>(rows.derived().find(key)); held && held->rows == rows.size())
    return held;
  auto built = build(rows, column);
  rows.derived().put(key, built);
  return built;
}

namespace {

// One group's keys (the numbers, or the texts) packed beside their 32-bit
// positions: each key less the group's least, shifted right past the 32
// bits its spread needs. Without a shift the packing keeps every key; with
// one, stretches of equal packed keys are sorted again by the keys.
struct Packing {
  std::uint64_t least = ~std::uint64_t{0}, most = 0;
  unsigned shift = 0;
  void take(std::uint64_t k) {
    least = std::min(least, k);
    most = std::max(most, k);
  }
  void take(const Packing& o) {
    least = std::min(least, o.least);
    most = std::max(most, o.most);
  }
  void settle() { shift = least > most ? 0 : static_cast<unsigned>(std::max<std::uint64_t>(std::bit_width(most - least), 32) - 32); }
  std::uint64_t rank(std::uint64_t k) const { return (k - least) >> shift; }
};

struct PartCounts {
  std::uint64_t numbers = 0, texts = 0;
  Packing of_numbers, of_texts;
};

// Sorts again, by key and then position, every stretch of `out` whose
// positions share one packed key, on all cores.
void sort_equal_ranks(std::uint64_t* out, std::uint64_t n, const Packing& packing, const auto& key_of) {
  const auto ranges = split_rows(n);
  for_each_row_range(ranges, [&](std::size_t, RowRange r) {
    auto rank_at = [&](std::uint64_t i) { return packing.rank(key_of(out[i])); };
    std::uint64_t i = r.from;
    if (i > 0) {  // a stretch begun before this range belongs to the range before
      const std::uint64_t before = rank_at(i - 1);
      while (i < r.to && rank_at(i) == before) ++i;
    }
    while (i < r.to) {
      const std::uint64_t rank = rank_at(i);
      std::uint64_t end = i + 1;
      while (end < n && rank_at(end) == rank) ++end;
      if (end - i > 1)
        std::sort(out + i, out + end, [&](std::uint64_t a, std::uint64_t b) {
          const std::uint64_t ka = key_of(a), kb = key_of(b);
          return ka != kb ? ka < kb : a < b;
        });
      i = end;
    }
  });
}

}  // namespace

void sort_positions_by_keys(std::vector<std::uint64_t>& positions, const SortColumn& column, bool descending) {
  // The pairs of each range of `positions` go to their places in two
  // passes on all cores: count the numbers and texts and their spread of
  // keys, then fill. Eight bytes a pair beside the eight of the answer.
  const auto key_of = [&](std::uint64_t p) { return descending ? ~column.keys[p] : column.keys[p]; };
  const auto ranges = split_rows(positions.size());
  std::vector<PartCounts> counts(ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    PartCounts& c = counts[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = positions[i];
      if (p >= column.rows) continue;
      if (column.is_text[p]) {
        ++c.texts;
        c.of_texts.take(key_of(p));
      } else {
        ++c.numbers;
        c.of_numbers.take(key_of(p));
      }
    }
  });
  std::uint64_t numbers_total = 0, texts_total = 0;
  Packing numbers_packing, texts_packing;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> starts(ranges.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    starts[k] = {numbers_total, texts_total};
    numbers_total += counts[k].numbers;
    texts_total += counts[k].texts;
    numbers_packing.take(counts[k].of_numbers);
    texts_packing.take(counts[k].of_texts);
  }
  numbers_packing.settle();
  texts_packing.settle();
  std::vector<std::uint64_t> numbers(numbers_total), texts(texts_total);
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    auto [n, t] = starts[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::uint64_t p = positions[i];
      if (p >= column.rows) continue;
      if (column.is_text[p])
        texts[t++] = texts_packing.rank(key_of(p)) << 32 | p;
      else
        numbers[n++] = numbers_packing.rank(key_of(p)) << 32 | p;
    }
  });
  positions.resize(numbers_total + texts_total);
  parallel_sort_packed(numbers, positions.data());
  parallel_sort_packed(texts, positions.data() + numbers_total);
  if (numbers_packing.shift) sort_equal_ranks(positions.data(), numbers_total, numbers_packing, key_of);
  if (texts_packing.shift) sort_equal_ranks(positions.data() + numbers_total, texts_total, texts_packing, key_of);
}

}  // namespace regex_analysis::tables
