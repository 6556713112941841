#include "regex_analysis/tables/text_column.hpp"

#include <algorithm>
#include <unordered_map>

#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_cell.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using CodeMap = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

// One range's texts: codes local to it, and its texts in order of first
// appearance; `over` once it found more than the coded limit.
struct PartTexts {
  CodeMap codes;
  std::vector<const std::string*> in_order;
  bool over = false;
};

}  // namespace

std::shared_ptr<TextColumn> code_cells(std::uint64_t n, const std::function<CellTextReader()>& make_reader) {
  auto out = std::make_shared<TextColumn>();
  out->rows = n;
  out->codes.resize(n);
  const auto ranges = split_rows(n);
  std::vector<PartTexts> parts(ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    const CellTextReader read = make_reader();
    PartTexts& p = parts[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      const std::string_view text = read(i);
      auto it = p.codes.find(text);
      if (it == p.codes.end()) {
        if (p.codes.size() == kMaxCodedTexts) {
          p.over = true;
          return;
        }
        it = p.codes.emplace(std::string(text), static_cast<std::uint32_t>(p.in_order.size())).first;
        p.in_order.push_back(&it->first);
      }
      out->codes[i] = it->second;
    }
  });
  auto uncoded = [&] {
    out->codes = {};
    out->texts = {};
    return out;
  };
  // Codes of the whole column: the ranges' texts taken in row order, so a
  // code's number is its text's first appearance among all rows.
  CodeMap global;
  std::vector<std::vector<std::uint32_t>> remap(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].over) return uncoded();
    for (const std::string* text : parts[k].in_order) {
      auto [it, added] = global.emplace(*text, static_cast<std::uint32_t>(out->texts.size()));
      if (added) {
        if (out->texts.size() == kMaxCodedTexts) return uncoded();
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
  return out;
}

namespace {

std::shared_ptr<const TextColumn> build(const NodeRows& rows, std::string_view capture_ref) {
  return code_cells(rows.size(), [&]() -> CellTextReader {
    auto cell = std::make_shared<StoreCellReader>(rows, capture_ref);
    return [cell](std::uint64_t i) { return cell->read(i); };
  });
}

}  // namespace

std::optional<std::uint32_t> TextColumn::code_of(std::string_view text) const {
  const auto it = std::lower_bound(by_text.begin(), by_text.end(), text,
                                   [&](std::uint32_t c, std::string_view t) { return texts[c] < t; });
  if (it == by_text.end() || texts[*it] != text) return std::nullopt;
  return *it;
}

std::shared_ptr<const TextColumn> text_column(const NodeRows& rows, std::string_view capture_ref) {
  const std::string key = "text:" + std::string(capture_ref);
  if (auto held = std::static_pointer_cast<const TextColumn>(rows.derived().find(key)); held && held->rows == rows.size())
    return held;
  auto built = build(rows, capture_ref);
  rows.derived().put(key, built);
  return built;
}

std::vector<std::uint64_t> positions_passing(const std::vector<CodeMask>& masks, std::uint64_t rows) {
  const auto ranges = split_rows(rows);
  std::vector<std::vector<std::uint64_t>> kept(ranges.size());
  for_each_row_range(ranges, [&](std::size_t part, RowRange r) {
    auto& out = kept[part];
    for (std::uint64_t i = r.from; i < r.to; ++i) {
      bool ok = true;
      for (const auto& m : masks) ok = ok && m.allowed[m.column->codes[i]];
      if (ok) out.push_back(i);
    }
  });
  std::vector<std::uint64_t> all;
  std::size_t total = 0;
  for (const auto& k : kept) total += k.size();
  all.reserve(total);
  for (const auto& k : kept) all.insert(all.end(), k.begin(), k.end());
  return all;
}

}  // namespace regex_analysis::tables
