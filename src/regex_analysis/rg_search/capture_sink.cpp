#include "regex_analysis/rg_search/capture_sink.hpp"

#include "util/text.hpp"

namespace regex_analysis::rg_search {

std::string display_text(std::string_view line) {
  // Invalid sequences never end in "\n" or "\r", so stripping before the
  // repair gives the same text.
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (util::is_valid_utf8(line)) return std::string(line);
  return util::to_valid_utf8(line);
}

CaptureSink::CaptureSink(std::string p, capture_helpers::CaptureSchema s, LineMatcher& matcher,
                         SearchControl control)
    : pattern(std::move(p)), schema(std::move(s)), matcher_(matcher), control_(control) {}

bool CaptureSink::keep_going() {
  return !cancelled() && (control_.max_results == 0 || rows.size() < control_.max_results);
}

bool CaptureSink::on_match(std::string_view line, std::uint64_t line_number) {
  if (!keep_going()) return false;
  ++match_count;
  model::ResultLine row;
  row.lineNumber = line_number > 0 ? line_number - 1 : 0;
  row.displayText = display_text(line);
  auto found = matcher_.captures(row.displayText, caps_);
  if (!found) {
    error = found.error();
    return false;
  }
  if (*found) {
    row.captures.resize(caps_.size());
    for (std::size_t g = 1; g < caps_.size(); ++g) row.captures[g] = std::string(caps_.text(row.displayText, g));
    row.scopedCaptures = schema.extract(row.captures);
  }
  rows.push_back(std::move(row));
  return keep_going();
}

}  // namespace regex_analysis::rg_search
