/*
 * Turns a row's possibly overlapping decorations into consecutive spans of its text. The
 * decorations are first sorted and merged into ranges that do not overlap; then a cursor moves
 * along the text, emitting plain spans for the gaps and styled spans for the ranges. The input row
 * is not changed.
 */
#include "regex_analysis/reports/decorated_spans.hpp"

#include <algorithm>
#include <string_view>

namespace regex_analysis::reports {

namespace {

using model::DecorationRange;

std::vector<DecorationRange> merged_decorations(const std::vector<DecorationRange>& decorations) {
  std::vector<DecorationRange> sorted = decorations;
  // Stable, so of two decorations with the same start the one listed first keeps its colours.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DecorationRange& a, const DecorationRange& b) { return a.start < b.start; });
  std::vector<DecorationRange> merged;
  for (const auto& d : sorted) {
    if (d.end < d.start) continue;
    // Overlap joins the styles over the whole union: bold 0-5 and italic 3-8 become one bold
    // italic range 0-8. Ranges that only touch, such as 0-5 and 5-8, stay apart.
    if (!merged.empty() && d.start < merged.back().end) {
      DecorationRange& m = merged.back();
      if (!m.fgColor) m.fgColor = d.fgColor;
      if (!m.bgColor) m.bgColor = d.bgColor;
      m.bold = m.bold || d.bold;
      m.italic = m.italic || d.italic;
      m.underline = m.underline || d.underline;
      m.end = std::max(m.end, d.end);
    } else {
      merged.push_back(d);
    }
  }
  return merged;
}

}  // namespace

std::vector<DecoratedSpan> decorated_spans(const model::ResultLine& row) {
  const std::string_view text = row.displayText;
  const std::size_t len = text.size();
  std::vector<DecoratedSpan> out;
  if (len == 0) return out;
  // Steps back over UTF-8 continuation bytes, so a span cannot split a character: offset 1 inside
  // a two-byte character at 0 becomes 0.
  auto boundary = [&](std::uint64_t at) {
    std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(at, len));
    while (p > 0 && p < len && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    return p;
  };
  std::size_t cursor = 0;
  for (const auto& d : merged_decorations(row.decorations)) {
    const std::size_t s = boundary(d.start);
    const std::size_t e = boundary(d.end);
    // The ranges are sorted by start, so the ones after this begin no earlier and can be dropped
    // too.
    if (s >= len) break;
    if (cursor < s) out.push_back({cursor, s, std::nullopt});
    // A range that shrinks to nothing at the character boundaries gives no styled span.
    if (s < e && cursor < e) out.push_back({std::max(cursor, s), e, d});
    cursor = std::max(cursor, e);
  }
  if (cursor < len) out.push_back({cursor, len, std::nullopt});
  return out;
}

}  // namespace regex_analysis::reports
