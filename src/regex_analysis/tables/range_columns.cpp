/*
 * Replaces each range column by concrete columns, in place, so the order of the list is kept. A
 * spec is parsed into a number range and prefix/suffix parts, the rows are searched for the levels
 * they hold, and one column per level and part is built. A range column that does not parse stays
 * as written, while one without a level to show vanishes from the list.
 */
#include "regex_analysis/tables/range_columns.hpp"

#include <fmt/format.h>

#include "regex/regex.hpp"
#include "regex_analysis/tables/table_cell.hpp"
#include "util/unicode_space.hpp"

using namespace regex_analysis::model;

namespace regex_analysis::tables {

namespace {

constexpr std::string_view kSeparator = " .. ";

// Prefix, digit run and suffix of a range part.
const regex::Regex& num_re() {
  static const regex::Regex re = [] {
    // The first group cannot hold a digit, so the first digit run is the number: "ev12_time2"
    // splits into "ev", "12" and "_time2".
    auto r = regex::Regex::compile(R"(^([^0-9]*)(\d+)(.*)$)");
    return std::move(*r);  // a fixed pattern that the engine accepts
  }();
  return re;
}

struct NumMatch {
  std::string prefix;
  std::string digits;
  std::string suffix;
};

std::optional<NumMatch> match_num(std::string_view part) {
  regex::Captures caps;
  if (!num_re().find(part, caps)) return std::nullopt;
  return NumMatch{std::string(caps.text(part, 1)), std::string(caps.text(part, 2)),
                  std::string(caps.text(part, 3))};
}

// Splits at every ";", trims the parts and drops empty ones.
std::vector<std::string_view> split_parts(std::string_view side) {
  std::vector<std::string_view> out;
  for (;;) {
    // Without a further ";" the substr takes the whole rest, so the last part needs no code of its
    // own.
    const auto semi = side.find(';');
    const std::string_view part = util::trim_unicode(side.substr(0, semi));
    if (!part.empty()) out.push_back(part);
    if (semi == std::string_view::npos) break;
    side.remove_prefix(semi + 1);
  }
  return out;
}

std::optional<std::string_view> bracket_inner(std::string_view text) {
  const std::string_view s = util::trim_unicode(text);
  // The length test comes first because front and back need a character, and it stops a lone
  // bracket from serving as both ends.
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  return s.substr(1, s.size() - 2);
}

// Tests the outer shape only; parse_range_spec may still refuse the text.
bool is_range_column(const TableColumnSpec& c) {
  return !c.captureRef.empty() && c.captureRef.starts_with('[') &&
         c.captureRef.find(kSeparator) != std::string::npos;
}

// Highest level present without a gap from level 1 on, over the rows.
template <class RowList>
std::uint64_t highest_level(const RangeSpec& range, const RowList& rows) {
  // One name is enough for a level to count. With parts "_time" and "_name", a row holding
  // ev1_time, ev2_name and ev4_time gives 2, because level 3 is missing. Counting starts at 1 even
  // when the range starts higher.
  std::uint64_t level = 0;
  const std::string& lead = range.parts.front().first;
  std::string key;
  for (const auto& row : rows) {
    if (level >= range.last) break;
    if (row.scopedCaptures.empty()) continue;
    while (level < range.last) {
      const std::uint64_t n = level + 1;
      bool present = false;
      for (const auto& part : range.parts) {
        key.clear();
        fmt::format_to(std::back_inserter(key), "{}{}{}", lead, n, part.second);
        if (row.scopedCaptures.contains(key)) {
          present = true;
          break;
        }
      }
      if (!present) break;
      level = n;
    }
  }
  return level;
}

template <class RowList>
void expand_into(std::vector<TableColumnSpec>& out, const TableColumnSpec& column, const RangeSpec& range,
                 const RowList& rows) {
  std::uint64_t levels;
  if (rows.empty()) {
    // Without rows the stated last level is all there is to go by; cap it
    // so that a spec like "[a1 .. a99999999999]" cannot ask for billions.
    levels = range.last;
    // The first comparison keeps the subtraction from wrapping when the last level is below the
    // first. "[a5 .. a99999999999]" ends at 5 + 256 - 1 = 260, which is 256 levels.
    if (levels >= range.first && levels - range.first >= kMaxRangeLevelsWithoutRows)
      levels = range.first + kMaxRangeLevelsWithoutRows - 1;
  } else {
    levels = highest_level(range, rows);
  }
  // Zero needs its own test: a range that starts at 0 would pass the second one although no level
  // was found.
  if (levels == 0 || levels < range.first) return;
  const auto names = parse_header_template(column.header);
  // The loop ends by the equality test after the body, as a condition n <= levels would never fail
  // for the largest 64-bit value.
  for (std::uint64_t n = range.first;; ++n) {
    for (std::size_t k = 0; k < range.parts.size(); ++k) {
      TableColumnSpec c;
      c.captureRef = fmt::format("{}{}{}", range.parts[k].first, n, range.parts[k].second);
      // Template names go by part and repeat unchanged on every level; a part beyond the template
      // is headed by its own reference.
      c.header = (names && k < names->size()) ? (*names)[k] : c.captureRef;
      c.sortType = column.sortType;
      out.push_back(std::move(c));
    }
    if (n == levels) break;
  }
}

}  // namespace

// "[ev1_time; ev1_name .. ev8_time]" gives first 1, last 8 and the parts ("ev", "_time") and
// ("ev", "_name"). The first left part must contain a number, or there is no range.
std::optional<RangeSpec> parse_range_spec(std::string_view text) {
  const auto inner = bracket_inner(text);
  if (!inner) return std::nullopt;
  const auto sep = inner->find(kSeparator);
  if (sep == std::string_view::npos) return std::nullopt;
  const auto left = split_parts(inner->substr(0, sep));
  const auto right = split_parts(inner->substr(sep + kSeparator.size()));
  if (left.empty()) return std::nullopt;

  const auto first_match = match_num(left.front());
  if (!first_match) return std::nullopt;
  const auto first = parse_unsigned_decimal(first_match->digits);
  if (!first) return std::nullopt;

  RangeSpec spec;
  spec.first = *first;
  // Stays in force when the right side has no readable number, which leaves a range of one level.
  spec.last = *first;
  if (const auto m = match_num(right.empty() ? left.front() : right.front())) {
    if (const auto last = parse_unsigned_decimal(m->digits)) spec.last = *last;
  }
  // A part without a number becomes a prefix alone, so the level is appended to its end.
  for (const auto part : left) {
    if (auto m = match_num(part))
      spec.parts.emplace_back(std::move(m->prefix), std::move(m->suffix));
    else
      spec.parts.emplace_back(std::string(part), std::string());
  }
  return spec;
}

// Only the names before the separator count, so "[Time; Name .. Time]" gives "Time" and "Name".
std::optional<std::vector<std::string>> parse_header_template(std::string_view text) {
  auto inner = bracket_inner(text);
  if (!inner) return std::nullopt;
  std::string_view body = *inner;
  if (const auto sep = body.find(kSeparator); sep != std::string_view::npos)
    body = body.substr(0, sep);
  const auto parts = split_parts(body);
  if (parts.empty()) return std::nullopt;
  return std::vector<std::string>(parts.begin(), parts.end());
}

namespace {

template <class RowList>
ExpandedColumns expand_columns(const std::vector<TableColumnSpec>& columns, const RowList& rows) {
  bool any = false;
  for (const auto& c : columns) any = any || is_range_column(c);
  // The result points at the caller's list here, so that list must outlive it.
  if (!any) return ExpandedColumns::same(columns);
  std::vector<TableColumnSpec> out;
  for (const auto& c : columns) {
    if (!is_range_column(c)) {
      out.push_back(c);
      continue;
    }
    const auto range = parse_range_spec(c.captureRef);
    if (!range) {
      out.push_back(c);
      continue;
    }
    expand_into(out, c, *range, rows);
  }
  return ExpandedColumns::owned(std::move(out));
}

}  // namespace

ExpandedColumns expand_table_columns(const std::vector<TableColumnSpec>& columns,
                                     const std::vector<ResultLine>& rows) {
  return expand_columns(columns, rows);
}

ExpandedColumns expand_stored_columns(const std::vector<TableColumnSpec>& columns, const model::NodeRows& rows) {
  return expand_columns(columns, rows);
}

}  // namespace regex_analysis::tables
