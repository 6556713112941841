#include "regex_analysis/tables/text_column.hpp"

#include <algorithm>
#include <unordered_map>

#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "util/huge_pages.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using CodeMap = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

std::shared_ptr<const TextColumn> build(const NodeRows& rows, std::string_view capture_ref) {
  const auto ranges = split_rows(rows.size());
  TextColumnBuilder builder(rows.size(), ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    StoreCellReader cell(rows, capture_ref);
    for (std::uint64_t i = r.from; i < r.to; ++i)
      if (!builder.add(part, i, cell.read(i))) return;
  });
  return builder.finish(ranges);
}

}  // namespace

// One part's texts: codes local to it, and its texts in order of first
// appearance; `over` once it found more than the coded limit.
struct TextColumnBuilder::Part {
  CodeMap codes;
  std::vector<const std::string*> in_order;
  bool over = false;
};

TextColumnBuilder::TextColumnBuilder(std::uint64_t rows, std::size_t parts, std::size_t max_texts)
    : out_(std::make_shared<TextColumn>()), max_texts_(max_texts) {
  out_->rows = rows;
  out_->codes.resize(rows);
  for (std::size_t k = 0; k < parts; ++k) parts_.push_back(std::make_unique<Part>());
}

TextColumnBuilder::~TextColumnBuilder() = default;

bool TextColumnBuilder::add(std::size_t part, std::uint64_t position, std::string_view text) {
  Part& p = *parts_[part];
  if (p.over) return false;
  auto it = p.codes.find(text);
  if (it == p.codes.end()) {
    if (p.codes.size() == max_texts_) {
      p.over = true;
      return false;
    }
    it = p.codes.emplace(std::string(text), static_cast<std::uint32_t>(p.in_order.size())).first;
    p.in_order.push_back(&it->first);
  }
  out_->codes[position] = it->second;
  return true;
}

std::shared_ptr<const TextColumn> TextColumnBuilder::finish(
    const std::vector<RowRange>& ranges) {
  auto out = std::move(out_);
  auto uncoded = [&] {
    out->codes = {};
    out->texts = {};
    return out;
  };
  // Codes of the whole column: the parts' texts taken in row order, so a
  // code's number is its text's first appearance among all rows.
  CodeMap global;
  std::vector<std::vector<std::uint32_t>> remap(parts_.size());
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if (parts_[k]->over) return uncoded();
    for (const std::string* text : parts_[k]->in_order) {
      auto [it, added] = global.emplace(*text, static_cast<std::uint32_t>(out->texts.size()));
      if (added) {
        if (out->texts.size() == max_texts_) return uncoded();
        out->texts.push_back(*text);
      }
      remap[k].push_back(it->second);
    }
  }
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    const auto& to = remap[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) out->codes[i] = to[out->codes[i]];
  });
  out->by_text.resize(out->texts.size());
  for (std::uint32_t c = 0; c < out->by_text.size(); ++c) out->by_text[c] = c;
  std::sort(out->by_text.begin(), out->by_text.end(),
            [&](std::uint32_t a, std::uint32_t b) { return out->texts[a] < out->texts[b]; });
  out->coded = true;
  parts_.clear();
  return out;
}

std::shared_ptr<const TextColumn> code_cells(std::uint64_t n, const std::function<CellTextReader()>& make_reader) {
  const auto ranges = split_rows(n);
  TextColumnBuilder builder(n, ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    const CellTextReader read = make_reader();
    for (std::uint64_t i = r.from; i < r.to; ++i)
      if (!builder.add(part, i, read(i))) return;
  });
  return builder.finish(ranges);
}

std::optional<std::uint32_t> TextColumn::code_of(std::string_view text) const {
  const auto it = std::lower_bound(by_text.begin(), by_text.end(), text,
                                   [&](std::uint32_t c, std::string_view t) { return texts[c] < t; });
  if (it == by_text.end() || texts[*it] != text) return std::nullopt;
  return *it;
}

namespace {
std::string column_key(std::string_view capture_ref) { return "text:" + std::string(capture_ref); }
}  // namespace

std::shared_ptr<const TextColumn> held_text_column(const NodeRows& rows, std::string_view capture_ref) {
  auto held = std::static_pointer_cast<const TextColumn>(rows.derived().find(column_key(capture_ref)));
  return held && held->rows == rows.size() ? held : nullptr;
}

std::shared_ptr<const TextColumn> text_column(const NodeRows& rows, std::string_view capture_ref) {
  if (auto held = held_text_column(rows, capture_ref)) return held;
  auto built = build(rows, capture_ref);
  rows.derived().put(column_key(capture_ref), built);
  return built;
}

bool looks_few_texts(const NodeRows& rows, std::string_view capture_ref) {
  // A column that shows a new text in more than one of every eight of its
  // first rows is unlikely to stay below the coded limit.
  constexpr std::uint64_t kProbe = 4096;
  const std::uint64_t n = std::min<std::uint64_t>(rows.size(), kProbe);
  StoreCellReader cell(rows, capture_ref);
  std::unordered_map<std::string, char, TextHash, std::equal_to<>> seen;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string_view text = cell.read(i);
    if (!seen.contains(text)) seen.emplace(std::string(text), 0);
    if (seen.size() * 8 > kProbe) return false;
  }
  return true;
}

std::vector<std::uint64_t> positions_passing(const std::vector<CodeMask>& masks, std::uint64_t rows) {
  // The rows are cut into ranges of whole words of a bit set of the rows
  // that pass, so that no two parts write one word. Each part sets its
  // words and counts their bits, and then writes the positions of its
  // bits straight to their place in the answer: the codes are read once,
  // without a branch per row.
  const std::uint64_t words = (rows + 63) / 64;
  const auto word_ranges = split_rows(words, std::max<std::uint64_t>(1, min_range_rows() / 64));
  std::vector<std::vector<std::uint8_t>> flags;  // 0 or 1 by code, for each mask
  flags.reserve(masks.size());
  for (const auto& m : masks) {
    auto& f = flags.emplace_back(m.allowed.size());
    for (std::size_t c = 0; c < f.size(); ++c) f[c] = m.allowed[c] ? 1 : 0;
  }
  std::vector<std::uint64_t> bits(words);
  std::vector<std::uint64_t> counts(word_ranges.size());
  for_each_row_range(word_ranges, [&](std::size_t part, RowRange w) {
    std::uint64_t n = 0;
    for (std::uint64_t k = w.from; k < w.to; ++k) {
      const std::uint64_t base = k * 64, end = std::min<std::uint64_t>(64, rows - base);
      std::uint64_t word = ~std::uint64_t{0};
      for (std::size_t m = 0; m < masks.size(); ++m) {
        const std::uint32_t* codes = masks[m].column->codes.data() + base;
        const std::uint8_t* allowed = flags[m].data();
        std::uint64_t passed = 0;
        for (std::uint64_t j = 0; j < end; ++j) passed |= std::uint64_t{allowed[codes[j]]} << j;
        word &= passed;
      }
      if (masks.empty() && end < 64) word &= (std::uint64_t{1} << end) - 1;
      bits[k] = word;
      n += static_cast<std::uint64_t>(__builtin_popcountll(word));
    }
    counts[part] = n;
  });
  std::vector<std::uint64_t> starts(word_ranges.size() + 1);
  for (std::size_t k = 0; k < word_ranges.size(); ++k) starts[k + 1] = starts[k] + counts[k];
  auto all = util::huge_pages::zeroed<std::uint64_t>(starts.back());
  for_each_row_range(word_ranges, [&](std::size_t part, RowRange w) {
    std::uint64_t* to = all.data() + starts[part];
    for (std::uint64_t k = w.from; k < w.to; ++k)
      for (std::uint64_t word = bits[k]; word; word &= word - 1)
        *to++ = k * 64 + static_cast<std::uint64_t>(__builtin_ctzll(word));
  });
  return all;
}

}  // namespace regex_analysis::tables
