#include "regex_analysis/rg_search/capture_sink.hpp"

#include <algorithm>
#include <cstring>

#include "util/text.hpp"

namespace regex_analysis::rg_search {
namespace {

bool is_ascii(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

}  // namespace

std::string display_text(std::string_view line) {
  // Invalid sequences never end in "\n" or "\r", so stripping before the
  // repair gives the same text.
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (is_ascii(line) || util::is_valid_utf8(line)) return std::string(line);
  return util::to_valid_utf8(line);
}

CaptureSink::CaptureSink(std::string p, capture_helpers::CaptureSchema s, LineMatcher& matcher,
                         SearchControl control)
    : pattern(std::move(p)), schema(std::move(s)), matcher_(matcher), control_(control) {}

bool CaptureSink::keep_going() {
  return !cancelled() && (control_.max_results == 0 || rows.size() < control_.max_results);
}

void CaptureSink::grow_rows() {
  // Rows are large; growing the list by doubling copies it many times over.
  // From the second block on, the rows seen per byte so far estimate the
  // total (pages reserved but never filled cost no memory).
  std::size_t want = std::max<std::size_t>(rows.capacity() * 2, 64);
  if (size_hint_ > bytes_before_ && bytes_before_ > 0) {
    double estimate = static_cast<double>(rows.size()) * static_cast<double>(size_hint_) /
                      static_cast<double>(bytes_before_) * 1.1;
    want = std::max(want, static_cast<std::size_t>(std::min(estimate, static_cast<double>(size_hint_ / 2 + 1))));
  }
  rows.reserve(want);
}

bool CaptureSink::on_match(std::string_view line, std::uint64_t line_number) {
  if (!keep_going()) return false;
  ++match_count;
  if (rows.size() == rows.capacity()) grow_rows();
  // Built in place: rows are many and moving them costs.
  model::ResultLine& row = rows.emplace_back();
  row.lineNumber = line_number > 0 ? line_number - 1 : 0;
  row.displayText = display_text(line);
  // The matcher saw the line without its "\n"; when the row's text is that
  // same text, a pattern without groups is known to match it.
  std::string_view seen = line.substr(0, line.size() - (!line.empty() && line.back() == '\n'));
  if (matcher_.capture_names().size() == 1 && seen == row.displayText) {
    row.captures.resize(1);
    return keep_going();
  }
  auto found = matcher_.captures(row.displayText, caps_);
  if (!found) {
    rows.pop_back();
    error = found.error();
    return false;
  }
  if (*found) {
    row.captures.resize(caps_.size());
    for (std::size_t g = 1; g < caps_.size(); ++g) row.captures[g] = std::string(caps_.text(row.displayText, g));
    row.scopedCaptures = schema.extract(row.captures);
  }
  return keep_going();
}

}  // namespace regex_analysis::rg_search
