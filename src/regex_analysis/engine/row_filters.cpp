/*
 * Narrows a list of rows to a line range, or widens it with the neighbours each row has in a
 * source list or store. Constructing the expansion fixes the source and works out its line order
 * once; expand then finds each row in that order by binary search, collects its neighbours and
 * passes them to emit_with_context, which appends them as separate rows or joins them into the
 * row's text. Neighbour texts travel as views, into the list itself or, for a store, into buffers
 * that expand refills for each row.
 */
#include "regex_analysis/engine/row_filters.hpp"

#include <algorithm>

#include "regex_analysis/engine/run_memory.hpp"

namespace regex_analysis::engine {

Rows apply_range_filter(Rows rows, std::optional<std::uint64_t> start_line, std::optional<std::uint64_t> end_line) {
  if (!start_line && !end_line) return rows;
  std::erase_if(rows, [&](const ResultLine& r) {
    return (start_line && r.lineNumber < *start_line) || (end_line && r.lineNumber > *end_line);
  });
  return rows;
}

// Only direct neighbours are compared. For line numbers 4, 4, 9 the places are {false, true},
// {true, false} and {false, false}.
CopyPlace copy_place(const Rows& rows, std::size_t i) {
  const std::uint64_t line = rows[i].lineNumber;
  return {i > 0 && rows[i - 1].lineNumber == line, i + 1 < rows.size() && rows[i + 1].lineNumber == line};
}

void emit_with_context(ResultLine row, const std::vector<SourceLine>& before, const std::vector<SourceLine>& after,
                       const ContextSettings& context, Rows& out, CopyPlace place) {
  if (!context.concatenate) {
    auto context_row = [&](const SourceLine& s) {
      ResultLine r;
      r.lineNumber = s.line_number;
      r.displayText = std::string(s.text);
      r.originalText = r.displayText;
      out.push_back(std::move(r));
    };
    if (!place.after_a_copy)
      for (const auto& s : before) context_row(s);
    out.push_back(std::move(row));
    if (!place.before_a_copy)
      for (const auto& s : after) context_row(s);
    return;
  }
  // An empty separator becomes one space, so joined texts do not run together.
  const std::string_view sep = context.separator.empty() ? std::string_view(" ") : std::string_view(context.separator);
  ResultLine joined;
  joined.lineNumber = row.lineNumber;
  for (const auto& s : before) {
    joined.displayText += s.text;
    joined.displayText += sep;
  }
  // The row's own colours move with its text.
  const std::uint64_t shift = joined.displayText.size();
  joined.displayText += row.displayText;
  for (const auto& s : after) {
    joined.displayText += sep;
    joined.displayText += s.text;
  }
  // Here originalText becomes the joined text too; the row's own originalText is not carried over.
  joined.originalText = joined.displayText;
  joined.decorations = std::move(row.decorations);
  // With one text "ab" before the row and a one-space separator, shift is 3, so a decoration from
  // 0 to 4 moves to 3 to 7.
  for (auto& d : joined.decorations) {
    d.start += shift;
    d.end += shift;
  }
  joined.captures = std::move(row.captures);
  joined.captureStyles = std::move(row.captureStyles);
  joined.scopedCaptures = std::move(row.scopedCaptures);
  out.push_back(std::move(joined));
}

ContextExpansion::ContextExpansion(const Rows& source, const ContextSettings& context)
    : list_(&source), context_(context) {
  order_source();
}

ContextExpansion::ContextExpansion(const model::NodeRows& source, const ContextSettings& context)
    : store_(&source), context_(context) {
  order_source();
}

void ContextExpansion::order_source() {
  const std::size_t n = source_size();
  bool ordered = true;
  for (std::size_t p = 1; ordered && p < n; ++p) ordered = source_line(p - 1) <= source_line(p);
  // index_ stays empty for an ordered source, which expand takes as the sign to use positions
  // directly. Equal line numbers count as ordered, since their positions already rise.
  if (ordered) return;
  index_.reserve(n);
  for (std::size_t p = 0; p < n; ++p) index_.emplace_back(source_line(p), p);
  std::sort(index_.begin(), index_.end());
}

Rows ContextExpansion::expand(Rows rows, RunMemory* memory) const {
  const std::size_t n = source_size();
  if (n == 0 || rows.empty()) return rows;
  const ContextSettings& context = context_;
  // The k-th source row in line order: its line number and position.
  auto line_at = [&](std::size_t k) { return index_.empty() ? source_line(k) : index_[k].first; };
  auto position_at = [&](std::size_t k) { return index_.empty() ? k : index_[k].second; };
  // Texts of a store's neighbours, held while a row is emitted.
  model::LogCursor cursor;
  std::string scratch;
  std::vector<std::string> held;
  Rows out;
  // The guess for separate context rows stops at 16 per row, so large context settings do not
  // reserve huge room up front; the list still grows past it when needed.
  out.reserve(rows.size() *
              (context.concatenate ? 1 : 1 + std::min<std::size_t>(std::size_t{context.lines_before} + context.lines_after, 16)));
  RowsMeter meter(memory, out);
  std::vector<SourceLine> before, after;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ResultLine& row = rows[i];
    before.clear();
    after.clear();
    const std::uint64_t line = row.lineNumber;
    // One past the last source row whose line number is at most `line`.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (line_at(mid) <= line) lo = mid + 1;
      else hi = mid;
    }
    // A row whose line number is not in the source is still emitted, just without neighbours.
    if (lo > 0 && line_at(lo - 1) == line) {
      const std::size_t anchor = lo - 1;
      // Compared before subtracting because the values are unsigned: anchor 1 with 3 lines before
      // must give 0, not wrap around.
      const std::size_t from = anchor >= context.lines_before ? anchor - context.lines_before : 0;
      const std::size_t to = std::min<std::size_t>(n - 1, anchor + static_cast<std::size_t>(context.lines_after));
      // The buffers are grown before any neighbour is read. Resizing once views into `held` exist
      // could move the strings and leave those views dangling.
      if (store_ && held.size() < to - from) held.resize(to - from);
      std::size_t h = 0;
      auto neighbour = [&](std::size_t k) -> SourceLine {
        const std::size_t p = position_at(k);
        if (list_) return {(*list_)[p].lineNumber, (*list_)[p].displayText};
        held[h].assign(store_->display_text(p, cursor, scratch));
        return {store_->line_number(p), held[h++]};
      };
      for (std::size_t k = from; k < anchor; ++k) before.push_back(neighbour(k));
      for (std::size_t k = anchor + 1; k <= to; ++k) after.push_back(neighbour(k));
    }
    // copy_place reads line numbers from rows already moved from, so it relies on a move leaving
    // lineNumber intact.
    emit_with_context(std::move(row), before, after, context, out, copy_place(rows, i));
    meter.measure();
  }
  return out;
}

Rows apply_context_expansion(Rows rows, const Rows& source, const ContextSettings& context) {
  return ContextExpansion(source, context).expand(std::move(rows));
}

}  // namespace regex_analysis::engine
