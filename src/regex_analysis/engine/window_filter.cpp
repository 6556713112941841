/*
 * Finds one block of rows between a start and an end token and cuts the rows down to it. The
 * finder is a small state machine: feed looks for the start, then for the end, and bounds turns
 * the two indexes into a clamped range once the number of rows is known. One caller moves the kept
 * rows out of a list; the other works on positions in a store and reads whole rows only for the
 * final block.
 */
#include "regex_analysis/engine/window_filter.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace regex_analysis::engine {

std::optional<WindowFinder> WindowFinder::make(const model::NodeWindow& window, RunStats& stats) {
  if (util::trim(window.startToken).empty()) return std::nullopt;
  auto start = regex::Regex::compile(window.startToken);
  if (!start) {
    stats.warnings.push_back(fmt::format(
        "Window start_token regex '{}' is invalid ({}). The window filter was skipped — every row was kept.",
        window.startToken, start.error()));
    return std::nullopt;
  }
  std::optional<regex::Regex> end;
  if (!util::trim(window.endToken).empty()) {
    auto e = regex::Regex::compile(window.endToken);
    if (e) {
      end = std::move(*e);
    } else {
      stats.warnings.push_back(fmt::format(
          "Window end_token regex '{}' is invalid ({}). The window now extends to the end of the parent's results.",
          window.endToken, e.error()));
    }
  }
  // A bad or blank end token leaves `end` empty, which makes the window open-ended; missing line
  // counts mean 0.
  return WindowFinder(std::move(*start), std::move(end), window.linesBeforeStart.value_or(0),
                      window.linesAfterEnd.value_or(0));
}

std::expected<void, std::string> WindowFinder::feed(std::string_view text, RunStats& stats) {
  // The index advances for every text, matching or not, so each row must be fed once and in order
  // for the bounds to fit the caller's list.
  const std::uint64_t i = index_++;
  if (end_) return {};
  const regex::Regex& token = start_ ? *end_re_ : start_re_;
  ++stats.regexOps;
  auto matched = token.try_is_match(text);
  if (!matched) return std::unexpected(fmt::format("Search error: {}", matched.error()));
  if (!*matched) return {};
  // One text is tested against one token only, so a row that matches both opens the window but
  // cannot close it; the end is looked for from the next row on.
  if (start_) {
    end_ = i;
  } else {
    start_ = i;
    // Without an end pattern the window runs to the last row.
    if (!end_re_) end_ = UINT64_MAX;
  }
  return {};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> WindowFinder::bounds(std::uint64_t total) const {
  if (!start_ || total == 0) return std::nullopt;
  // With 10 rows, start 3 and 5 rows before, first is 0. With end 8 and 4 rows after, 12 is past
  // the list, so last is 9. A start whose end never matched also runs to 9.
  const std::uint64_t first = *start_ >= before_ ? *start_ - before_ : 0;
  std::uint64_t last = total - 1;
  if (end_ && *end_ != UINT64_MAX) {
    const std::uint64_t e = *end_;
    // The first test catches a sum that wrapped around, which would otherwise look like a small
    // valid index.
    last = e + after_ < e || e + after_ > total - 1 ? total - 1 : e + after_;
  }
  return std::pair{first, last};
}

std::expected<Rows, std::string> apply_window_filter(Rows rows, const model::NodeWindow& window, RunStats& stats) {
  auto finder = WindowFinder::make(window, stats);
  if (!finder) return rows;
  for (const auto& r : rows) {
    if (finder->done()) break;
    if (auto fed = finder->feed(r.displayText, stats); !fed) return std::unexpected(fed.error());
  }
  auto b = finder->bounds(rows.size());
  if (!b) return Rows{};
  // `second` is inclusive while an iterator range excludes its end, hence the 1 added. The rows
  // are moved, not copied.
  Rows out(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(b->first)),
           std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(b->second) + 1));
  return out;
}

std::expected<Rows, std::string> read_range_and_window(const model::NodeRows& rows,
                                                       std::optional<std::uint64_t> start_line,
                                                       std::optional<std::uint64_t> end_line,
                                                       const model::NodeWindow* window, RunStats& stats) {
  // The positions the range keeps; all of them without a range.
  const bool ranged = start_line || end_line;
  std::vector<std::size_t> kept;
  if (ranged)
    for (std::size_t p = 0; p < rows.size(); ++p) {
      const std::uint64_t line = rows.line_number(p);
      if (!(start_line && line < *start_line) && !(end_line && line > *end_line)) kept.push_back(p);
    }
  const std::size_t count = ranged ? kept.size() : rows.size();
  // The window counts kept rows, not line numbers. If the range keeps positions 4, 7 and 9 and the
  // bounds are 1 and 2, then first is 1, last is 3 and positions 7 and 9 are read.
  auto position = [&](std::size_t k) { return ranged ? kept[k] : k; };
  std::size_t first = 0, last = count;  // [first, last) of the kept positions
  // When the start token is blank or invalid there is no finder, and everything the range kept is
  // returned.
  if (auto finder = window ? WindowFinder::make(*window, stats) : std::nullopt) {
    model::RowTextReader text(rows);
    for (std::size_t k = 0; k < count && !finder->done(); ++k)
      if (auto fed = finder->feed(text(position(k)).displayText, stats); !fed) return std::unexpected(fed.error());
    auto b = finder->bounds(count);
    // A valid start token that matches no row gives an empty result, not the full list.
    if (!b) return Rows{};
    first = static_cast<std::size_t>(b->first);
    last = static_cast<std::size_t>(b->second) + 1;
  }
  // Sized up front because read fills existing rows in place.
  Rows out(last - first);
  model::LogCursor cursor;
  for (std::size_t k = first; k < last; ++k) rows.read(position(k), out[k - first], cursor);
  return out;
}

}  // namespace regex_analysis::engine
