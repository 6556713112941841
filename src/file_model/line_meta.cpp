/*
 * Applies a line's replacements from right to left, noting each length change, then carries the
 * decorations through those changes to offsets in the new text. The remaining functions write the
 * results as JSON and turn byte offsets into UTF-16 counts.
 */
#include "file_model/line_meta.hpp"

#include <algorithm>

#include "util/json_write.hpp"

namespace file_model::line_meta {

namespace {
// The end of the text counts as a boundary, anything past it does not. In a two-byte character at
// 0, position 1 is refused.
bool is_boundary(std::string_view s, std::uint64_t pos) {
  if (pos >= s.size()) return pos == s.size();
  return (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

// Adds a signed delta to an unsigned position, flooring at 0.
std::uint64_t shifted(std::uint64_t v, std::int64_t delta) {
  if (delta < 0 && static_cast<std::uint64_t>(-delta) > v) return 0;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) + delta);
}
}  // namespace

std::pair<std::string, std::vector<LineDecorationRange>> apply_meta_actions(
    std::string_view line, const std::vector<MetaAction>& actions) {
  std::string text(line);
  std::vector<const Replace*> replaces;
  for (const auto& a : actions)
    if (const auto* r = std::get_if<Replace>(&a)) replaces.push_back(r);
  // Stable, so insertions at one start end up in list order: the later one goes in first and the
  // earlier one lands before it.
  std::stable_sort(replaces.begin(), replaces.end(),
                   [](const Replace* a, const Replace* b) { return a->start < b->start; });

  struct Shift {
    std::uint64_t pos;
    std::int64_t delta;
  };
  std::vector<Shift> shifts;
  for (auto it = replaces.rbegin(); it != replaces.rend(); ++it) {
    const Replace& r = **it;
    std::uint64_t end = std::min<std::uint64_t>(r.end, text.size());
    if (r.start > end) continue;
    // An edit that would split a UTF-8 character is dropped whole and records no shift.
    if (!is_boundary(text, r.start) || !is_boundary(text, end)) continue;
    text.replace(r.start, end - r.start, r.text);
    std::int64_t delta = static_cast<std::int64_t>(r.text.size()) - static_cast<std::int64_t>(end - r.start);
    if (delta != 0) shifts.push_back({r.start, delta});
  }

  std::vector<LineDecorationRange> ranges;
  for (const auto& a : actions) {
    const auto* d = std::get_if<Decorate>(&a);
    if (!d) continue;
    std::uint64_t s = d->start, e = d->end;
    for (const Shift& sh : shifts) {
      // Strictly greater, so a bound at the replacement's start stays put. Replacing [2, 4) with
      // five bytes gives delta 3, and a decoration [4, 6) becomes [7, 9).
      if (s > sh.pos) s = shifted(s, sh.delta);
      if (e > sh.pos) e = shifted(e, sh.delta);
    }
    e = std::min<std::uint64_t>(e, text.size());
    ranges.push_back({s, e, d->fg_color, d->bg_color, d->underline});
  }
  return {std::move(text), std::move(ranges)};
}

nlohmann::ordered_json to_json(const LineDecorationRange& d) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["start"] = d.start;
  j["end"] = d.end;
  if (d.fg_color) j["fgColor"] = *d.fg_color;
  if (d.bg_color) j["bgColor"] = *d.bg_color;
  j["underline"] = d.underline;
  return j;
}

nlohmann::ordered_json to_json(const LineWithMeta& l) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["lineNumber"] = l.line_number;
  j["text"] = l.text;
  j["decorations"] = util::json_array(l.decorations);
  return j;
}

std::uint64_t utf16_offset(std::string_view text, std::uint64_t byte_offset) {
  std::uint64_t pos = std::min<std::uint64_t>(byte_offset, text.size());
  while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  std::uint64_t units = 0;
  for (std::uint64_t i = 0; i < pos; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    // Four-byte characters take a surrogate pair. For "a", such a character and "b", byte offset 5
    // gives 3.
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace file_model::line_meta
