#include "regex_analysis/engine/capture_sink.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "regex_analysis/engine/piece_maker.hpp"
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

// The text of a line for the matcher's line test: without its "\n".
std::string_view seen_text(std::string_view line) {
  return line.substr(0, line.size() - (!line.empty() && line.back() == '\n'));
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

bool CaptureSink::on_match(std::string_view line, std::uint64_t line_number) {
  return take(line, line_number, true) == Candidate::taken;
}

MatchSink::Candidate CaptureSink::on_candidate(std::string_view line, std::uint64_t line_number) {
  const Candidate taken = take(line, line_number, false);
  ++candidates_;
  candidates_taken_ += taken != Candidate::no_match;
  return taken;
}

// A line whose row text is not what the line test sees (a "\r" stripped, a
// sequence repaired) is tested as the scanner would have; otherwise the
// groups looked for on its text tell whether it matches.
MatchSink::Candidate CaptureSink::take(std::string_view line, std::uint64_t line_number, bool checked) {
  if (!keep_going()) return Candidate::stop;
  const std::string_view stripped = strip_line_end(line);
  const std::string_view seen = seen_text(line);
  const bool unrepaired = util::is_ascii(stripped) || util::is_valid_utf8(stripped);
  // The matcher sees the row's own text: nothing but the "\n" stripped,
  // nothing repaired.
  const bool own_text = unrepaired && stripped.size() == seen.size();
  const bool groups = matcher_.capture_names().size() > 1;
  if (!checked && (!own_text || !groups)) {
    auto ok = matcher_.line_matches(seen);
    if (!ok) {
      error = ok.error();
      return Candidate::stop;
    }
    if (!*ok) return Candidate::no_match;
    checked = true;
  }
  if (lines_of_) return add_line(line_number, stripped, unrepaired, own_text, checked);
  if (rows.size() == rows.capacity()) grow_rows();
  // Built in place: rows are many and moving them costs.
  model::ResultLine& row = rows.emplace_back();
  row.lineNumber = line_number > 0 ? line_number - 1 : 0;
  if (unrepaired) row.displayText.assign(stripped);
  else row.displayText = util::to_valid_utf8(stripped);
  // A pattern without groups is known to match a line of its own text.
  if (!groups && own_text) {
    row.captures.resize(1);
    ++match_count;
    if (take_rows && rows.size() >= PieceMaker::kRowsAtOnce) take_rows(rows);
    return keep_going() ? Candidate::taken : Candidate::stop;
  }
  auto found = matcher_.captures(row.displayText, caps_);
  if (!found || (!*found && !checked)) {
    rows.pop_back();
    if (!found) error = found.error();
    return found ? Candidate::no_match : Candidate::stop;
  }
  ++match_count;
  if (*found) {
    row.captures.resize(caps_.size());
    for (std::size_t g = 1; g < caps_.size(); ++g) row.captures[g] = std::string(caps_.text(row.displayText, g));
    row.scopedCaptures = schema.extract(row.captures);
  }
  if (take_rows && rows.size() >= PieceMaker::kRowsAtOnce) take_rows(rows);
  return keep_going() ? Candidate::taken : Candidate::stop;
}

// The row of a matching line as a line row: the same text, the same groups
// and the same test for them as a row built above.
MatchSink::Candidate CaptureSink::add_line(std::uint64_t line_number, std::string_view stripped, bool unrepaired,
                                           bool own_text, bool checked) {
  const std::uint64_t n = line_number > 0 ? line_number - 1 : 0;
  std::string_view text = stripped;
  if (!unrepaired) {
    repaired_ = util::to_valid_utf8(stripped);
    text = repaired_;
  }
  if (matcher_.capture_names().size() == 1 && own_text) {
    ++match_count;
    line_rows.add(n, lines_of_->offset(n), lines_of_->length(n), text, 1, nullptr);
    return keep_going() ? Candidate::taken : Candidate::stop;
  }
  auto matched = matcher_.captures(text, caps_);
  if (!matched) {
    error = matched.error();
    return Candidate::stop;
  }
  if (!*matched && !checked) return Candidate::no_match;
  ++match_count;
  line_rows.add(n, lines_of_->offset(n), lines_of_->length(n), text, *matched ? caps_.size() : 0, &caps_);
  return keep_going() ? Candidate::taken : Candidate::stop;
}

}  // namespace regex_analysis::engine
