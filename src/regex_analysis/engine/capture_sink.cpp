#include "regex_analysis/engine/capture_sink.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/huge_pages.hpp"
#include "util/text.hpp"

namespace regex_analysis::engine {
namespace {

// The line without its trailing "\n"s and then "\r"s. Invalid sequences
// never end in either, so stripping before the repair gives the same text.
std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Sets `out` to the row text of a stripped line; true when that is the
// stripped bytes themselves (no repair was needed).
bool assign_display_text(std::string& out, std::string_view stripped) {
  if (util::is_ascii(stripped) || util::is_valid_utf8(stripped)) {
    out.assign(stripped);
    return true;
  }
  out = util::to_valid_utf8(stripped);
  return false;
}


}  // namespace

CaptureSink::CaptureSink(std::string p, model::capture_helpers::CaptureSchema s, LineMatcher& matcher,
                         SearchControl control)
    : pattern(std::move(p)), schema(std::move(s)), matcher_(matcher), control_(control) {}

bool CaptureSink::keep_going() {
  return !cancelled() && (control_.max_results == 0 || found() < control_.max_results);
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
  const std::size_t untouched = (rows.capacity() - rows.size()) * sizeof(model::ResultLine);
  if (untouched >= (std::size_t{8} << 20)) util::huge_pages::advise(rows.data() + rows.size(), untouched);
}

// The row of a matching line as a line row: the same text, the same groups
// and the same test for them as a row built below.
bool CaptureSink::add_line(std::string_view line, std::uint64_t line_number) {
  const std::uint64_t n = line_number > 0 ? line_number - 1 : 0;
  const std::string_view stripped = strip_line_end(line);
  std::string_view text = stripped;
  const bool unrepaired = util::is_ascii(stripped) || util::is_valid_utf8(stripped);
  if (!unrepaired) {
    repaired_ = util::to_valid_utf8(stripped);
    text = repaired_;
  }
  const std::size_t seen = line.size() - (!line.empty() && line.back() == '\n');
  if (matcher_.capture_names().size() == 1 && unrepaired && stripped.size() == seen) {
    line_rows.add(n, lines_of_->offset(n), lines_of_->length(n), text, 1, nullptr);
    return keep_going();
  }
  auto matched = matcher_.captures(text, caps_);
  if (!matched) {
    error = matched.error();
    return false;
  }
  line_rows.add(n, lines_of_->offset(n), lines_of_->length(n), text, *matched ? caps_.size() : 0, &caps_);
  return keep_going();
}

bool CaptureSink::on_match(std::string_view line, std::uint64_t line_number) {
  if (!keep_going()) return false;
  ++match_count;
  if (lines_of_) return add_line(line, line_number);
  if (rows.size() == rows.capacity()) grow_rows();
  // Built in place: rows are many and moving them costs.
  model::ResultLine& row = rows.emplace_back();
  row.lineNumber = line_number > 0 ? line_number - 1 : 0;
  const std::string_view stripped = strip_line_end(line);
  const bool unrepaired = assign_display_text(row.displayText, stripped);
  // The matcher saw the line without its "\n"; when the row's text is that
  // same text (nothing but that "\n" stripped, nothing repaired), a pattern
  // without groups is known to match it.
  const std::size_t seen = line.size() - (!line.empty() && line.back() == '\n');
  if (matcher_.capture_names().size() == 1 && unrepaired && stripped.size() == seen) {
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

}  // namespace regex_analysis::engine
