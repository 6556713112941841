/*
 * Lays result rows out as table lines and wraps finished text for CSV and HTML. For a range
 * column, the scoped captures of a row are searched for the numbers N that hold data, those
 * numbers become the lines to print, and headers and cells are then built by the same walk over
 * columns and items, so that they match one to one. Column widths take two steps: the meter first
 * gathers the longest text of each column, and only then can it give percentages.
 */
#include "regex_analysis/tables/table_layout.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "regex_analysis/tables/csv_field.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "util/html_escape.hpp"
#include "util/utf8_chars.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

constexpr std::uint64_t kWidthCap = 80;
constexpr std::uint32_t kMinWidthPct = 5;
// A row is asked by built keys while that takes no more look-ups than it
// has captures; a wider range is answered from the row's own captures, so
// that a stated end of thousands or billions costs no more than the
// captures the row holds. Both ways give the same numbers.
bool ask_by_key(const ResultLine& row, std::uint64_t span, std::size_t suffixes) {
  // With 12 captures and 2 suffixes the limit is 12 / 2 + 1 = 7. The span is hi - lo, one less
  // than the count of numbers, so that even the full 64-bit range does not overflow it.
  return span <= row.scopedCaptures.size() / std::max<std::size_t>(suffixes, 1) + 1;
}

std::string key_for(std::string_view prefix, std::uint64_t n, std::string_view suffix) {
  return fmt::format("{}{}{}", prefix, n, suffix);
}

bool present(const ResultLine& row, const std::string& key) {
  const auto it = row.scopedCaptures.find(key);
  return it != row.scopedCaptures.end() && !it->second.empty();
}

bool any_present(const ResultLine& row, std::string_view prefix, std::uint64_t n,
                 const std::vector<std::string>& suffixes) {
  for (const auto& suffix : suffixes)
    if (present(row, key_for(prefix, n, suffix))) return true;
  return false;
}

// The numbers in [lo, hi] for which some prefix N suffix holds data, in
// increasing order.
std::vector<std::uint64_t> numbers_with_data(const ResultLine& row, std::string_view prefix,
                                             const std::vector<std::string>& suffixes,
                                             std::uint64_t lo, std::uint64_t hi) {
  std::vector<std::uint64_t> out;
  if (lo > hi || suffixes.empty() || row.scopedCaptures.empty()) return out;
  if (ask_by_key(row, hi - lo, suffixes.size())) {
    // The end is tested after the body: a condition n <= hi would hold forever with hi at the
    // 64-bit maximum.
    for (std::uint64_t n = lo;; ++n) {
      if (any_present(row, prefix, n, suffixes)) out.push_back(n);
      if (n == hi) break;
    }
    return out;
  }
  // A set, because several keys can give the same N and the answer must be in increasing order.
  // This scan does not find N = 0, which built keys would; both callers ask from 1 or higher, and
  // the two ways agree only there.
  std::set<std::uint64_t> found;
  for (const auto& [key, value] : row.scopedCaptures) {
    if (value.empty() || !std::string_view(key).starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(key).substr(prefix.size());
    // Every split of the leading digits into N and the start of a suffix.
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // A suffix may itself begin with a digit, so one key can be read in several ways: with prefix
    // "p", the key "p12x" is N = 1 with suffix "2x" or N = 12 with suffix "x". Each reading counts
    // if its suffix is in the list.
    for (std::size_t len = 1; len <= digits; ++len) {
      if (rest[0] == '0') break;  // N is written without leading zeros
      const auto n = parse_unsigned_decimal(rest.substr(0, len));
      // Digits that overflow 64 bits parse to nothing and are skipped like a number out of range.
      if (!n || *n < lo || *n > hi) continue;
      const std::string_view suffix = rest.substr(len);
      if (std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end()) found.insert(*n);
    }
  }
  return {found.begin(), found.end()};
}

}  // namespace

std::optional<std::size_t> range_column_position(const std::vector<TableColumnSpec>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& ref = columns[i].captureRef;
    if (ref.starts_with('[') && ref.find(" .. ") != std::string::npos) return i;
  }
  return std::nullopt;
}

std::uint64_t sub_row_max_n(const ResultLine& row, std::string_view prefix,
                            const std::vector<std::string>& suffixes, std::uint64_t max_n) {
  // The test for zero also keeps max_n - 1 below from wrapping round.
  if (max_n == 0 || row.scopedCaptures.empty()) return 0;
  if (ask_by_key(row, max_n - 1, suffixes.size())) {
    // Counting down makes the first number with data the largest, so the search can stop there.
    for (std::uint64_t n = max_n; n >= 1; --n)
      if (any_present(row, prefix, n, suffixes)) return n;
    return 0;
  }
  const auto found = numbers_with_data(row, prefix, suffixes, 1, max_n);
  return found.empty() ? 0 : found.back();
}

std::vector<SubRow> sub_row_numbers(const ResultLine& row, const RangeSpec& range) {
  std::vector<SubRow> out;
  if (range.parts.empty()) return out;
  // Numbers are looked for under the first part's prefix alone, while sub_row_cells_ordered builds
  // each key with the item's own prefix.
  const std::string& prefix = range.parts.front().first;
  std::vector<std::string> suffixes;
  for (const auto& item : range.parts) suffixes.push_back(item.second);
  // At least 1, so that a row without data still gets its first line when the range starts at 0 or
  // 1. A range that starts higher gives such a row no lines.
  const std::uint64_t last = std::max<std::uint64_t>(sub_row_max_n(row, prefix, suffixes, range.last), 1);
  // Numbers below 2 are always lines; from 2 on only those with data.
  for (std::uint64_t n = range.first; n < 2 && n <= last; ++n) out.push_back({n, n > 1});
  // For a range of 1 to 5 with data at 2 and 4, last is 4 and the lines are 1, 2 and 4; the gap at
  // 3 gives no line.
  for (const std::uint64_t n : numbers_with_data(row, prefix, suffixes, std::max<std::uint64_t>(range.first, 2), last))
    out.push_back({n, true});
  return out;
}

std::vector<std::string> sub_row_headers_ordered(const std::vector<TableColumnSpec>& columns,
                                                 std::size_t range_pos, const RangeItems& items,
                                                 const std::optional<std::vector<std::string>>& header_template) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != range_pos) {
      out.push_back(columns[i].header);
      continue;
    }
    // A template shorter than the items is filled up by position: with two names for three items,
    // the third header is "Field 3".
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (header_template && j < header_template->size())
        out.push_back((*header_template)[j]);
      else
        out.push_back(fmt::format("Field {}", j + 1));
    }
  }
  return out;
}

std::vector<std::string> sub_row_cells_ordered(const std::vector<TableColumnSpec>& columns,
                                               std::size_t range_pos, const RangeItems& items,
                                               const ResultLine& row, std::uint64_t n,
                                               bool continuation) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != range_pos) {
      out.push_back(continuation ? std::string() : table_cell_display_value(row, columns[i]));
      continue;
    }
    // A missing capture still gives an empty cell, so that the later cells stay under their
    // headers.
    for (const auto& [prefix, suffix] : items) {
      const auto it = row.scopedCaptures.find(key_for(prefix, n, suffix));
      out.push_back(it == row.scopedCaptures.end() ? std::string() : it->second);
    }
  }
  return out;
}

std::string capture_value_for_col(const ResultLine& row, std::string_view capture_ref) {
  return std::string(CellReader(capture_ref).read(row));
}

ColumnWidthMeter::ColumnWidthMeter(const std::vector<std::string>& headers) {
  longest_.reserve(headers.size());
  for (const auto& h : headers) longest_.push_back(std::min(util::utf8_char_count(h), kWidthCap));
}

void ColumnWidthMeter::measure(std::size_t column, std::string_view cell) {
  // A column already at the cap cannot grow, so the characters of further cells need not be
  // counted. The column must be below the number of headers, which add ensures by ignoring surplus
  // cells.
  if (longest_[column] >= kWidthCap) return;
  longest_[column] = std::max(longest_[column], std::min(util::utf8_char_count(cell), kWidthCap));
}

std::vector<std::uint32_t> ColumnWidthMeter::percent() const {
  std::vector<std::uint32_t> out;
  if (longest_.empty()) return out;
  std::vector<double> weights;
  double sum = 0;
  for (const auto len : longest_) {
    // Counting an empty column as one character keeps each weight at 1 or more, and so the sum
    // above zero.
    weights.push_back(std::sqrt(static_cast<double>(std::max<std::uint64_t>(len, 1))));
    sum += weights.back();
  }
  sum = std::max(sum, 1.0);
  std::uint32_t total = 0;
  for (const double w : weights) {
    // The cast rounds down and the minimum rounds up, so the total can miss 100 either way.
    // Lengths 64, 16 and 1 weigh 8, 4 and 1 of 13 and give 61, 30 and 7, which is 98.
    const auto pct = std::max(static_cast<std::uint32_t>(w / sum * 100.0), kMinWidthPct);
    out.push_back(pct);
    total += pct;
  }
  // Here 98 turns the last width from 7 into 9. Lengths 80, 80, 80 and 1 give 32, 32, 32 and 5,
  // which is 101, so the last falls to 4, below the minimum. With 25 equal columns the excess of
  // 25 is more than the last width of 5; it becomes 0 and the sum stays at 120.
  std::uint32_t& last = out.back();
  if (total < 100)
    last += 100 - total;
  else if (total > 100)
    last = last > total - 100 ? last - (total - 100) : 0;
  return out;
}

std::vector<std::uint32_t> compute_col_widths_pct(const std::vector<std::string>& headers,
                                                  const std::vector<std::vector<std::string>>& rows) {
  ColumnWidthMeter meter(headers);
  for (const auto& r : rows) meter.add(r);
  return meter.percent();
}

void append_csv_field(std::string& out, std::string_view text) {
  if (csv_field::is_plain(text)) {
    out += text;
    return;
  }
  // The text a"b comes out as "a""b".
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string csv_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_csv_field(out, text);
  return out;
}

std::string colgroup_html(const std::vector<std::uint32_t>& widths) {
  std::string out = "<colgroup>";
  for (const auto w : widths) fmt::format_to(std::back_inserter(out), "<col style=\"width:{}%\">", w);
  out += "</colgroup>";
  return out;
}

// Only the title is escaped here, so the caller must have escaped any text within the body.
std::string wrap_html_doc(std::string_view title, std::string_view body) {
  return fmt::format(
      "<!doctype html><html><head><meta charset=\"utf-8\"/><title>{}</title></head><body>{}</body></html>",
      util::escape_html(title), body);
}

}  // namespace regex_analysis::tables
