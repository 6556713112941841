/*
 * Parses a column's capture reference once, then answers the cell text of row after row from the
 * parsed form. The constructor leaves a cleaned reference, the names of a bracketed list and a
 * leading group number; read tries a row's scoped captures first and falls back to its numbered
 * captures or display text.
 */
#include "regex_analysis/tables/table_cell.hpp"

#include <charconv>

#include "util/unicode_space.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

std::string_view strip_dollars(std::string_view s) {
  while (s.starts_with('$')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  // from_chars takes no leading plus, so it goes first: "+7" gives 7, while "+" alone gives
  // nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

CellReader::CellReader(std::string_view capture_ref)
    : ref_(strip_dollars(util::trim_unicode(capture_ref))) {
  if (ref_.size() >= 2 && ref_.front() == '[' && ref_.back() == ']') {
    bracketed_ = true;
    std::string_view inner(ref_.data() + 1, ref_.size() - 2);
    for (;;) {
      const auto comma = inner.find(',');
      names_.emplace_back(strip_dollars(util::trim_unicode(inner.substr(0, comma))));
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
  }
  // "2.x" gives 2; a bracketed list starts with "[" and so has no number.
  const std::string_view head = std::string_view(ref_).substr(0, ref_.find('.'));
  number_ = parse_unsigned_decimal(head);
}

std::string_view CellReader::read(const ResultLine& row) const {
  if (!row.scopedCaptures.empty()) {
    // In a list an empty capture is passed over for the next name. When no name is filled the cell
    // is empty, without a fallback to numbered captures.
    if (bracketed_) {
      for (const auto& name : names_) {
        const auto it = row.scopedCaptures.find(name);
        if (it != row.scopedCaptures.end() && !it->second.empty()) return it->second;
      }
      return {};
    }
    // A single name that is found answers even when its value is empty.
    if (const auto it = row.scopedCaptures.find(ref_); it != row.scopedCaptures.end())
      return it->second;
    if (!number_) return {};
  }
  if (!number_ || *number_ == 0) return row.displayText;
  if (*number_ < row.captures.size()) return row.captures[*number_];
  return {};
}

std::string table_cell_display_value(const ResultLine& row, const TableColumnSpec& column) {
  return std::string(CellReader(column.captureRef).read(row));
}

}  // namespace regex_analysis::tables
