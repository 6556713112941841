// The token window of a node: one block of rows from the first row that
// matches the start token (less the rows taken before it) to the first later
// row that matches the end token (plus the rows taken after it); and the
// rows of a node's store that a line range and a window keep, read in place.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "regex/regex.hpp"
#include "regex_analysis/engine/search_types.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/model/node_types.hpp"

namespace regex_analysis::engine {

// Where the engine gives up on a token with no exact answer, the window
// cannot be placed: these answer "Search error: {}" with its text.
std::expected<Rows, std::string> apply_window_filter(Rows rows, const model::NodeWindow& window, RunStats& stats);

// The rows of `rows` that the line range [start_line, end_line] and then the
// window (when given) keep, as `apply_range_filter` and `apply_window_filter`
// give them over the rows as a list. Line numbers and texts are read to find
// them; only the rows kept are read whole.
std::expected<Rows, std::string> read_range_and_window(const model::NodeRows& rows,
                                                       std::optional<std::uint64_t> start_line,
                                                       std::optional<std::uint64_t> end_line,
                                                       const model::NodeWindow* window, RunStats& stats);

// The window found row by row over a sequence of texts, for callers that
// stream their rows: feed texts in order until `done()`, then read the bounds
// (indexes into the sequence, inclusive) with `bounds(total)`.
class WindowFinder {
 public:
  // Answers nothing when the start token is blank or does not compile (the
  // window does not apply; the latter adds its warning).
  static std::optional<WindowFinder> make(const model::NodeWindow& window, RunStats& stats);
  // The engine's error ("Search error: {}") where it gave up on the text.
  std::expected<void, std::string> feed(std::string_view text, RunStats& stats);
  bool done() const { return end_.has_value(); }
  bool found_start() const { return start_.has_value(); }
  // Inclusive (first, last) of the window over `total` rows, or nothing when
  // no row matched the start token.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> bounds(std::uint64_t total) const;

 private:
  WindowFinder(regex::Regex start, std::optional<regex::Regex> end, std::uint32_t before, std::uint32_t after)
      : start_re_(std::move(start)), end_re_(std::move(end)), before_(before), after_(after) {}
  regex::Regex start_re_;
  std::optional<regex::Regex> end_re_;
  std::uint32_t before_, after_;
  std::uint64_t index_ = 0;
  std::optional<std::uint64_t> start_;
  std::optional<std::uint64_t> end_;
};

}  // namespace regex_analysis::engine
