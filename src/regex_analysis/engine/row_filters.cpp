#include "regex_analysis/engine/row_filters.hpp"

#include <algorithm>

namespace regex_analysis::executor {

Rows apply_range_filter(Rows rows, std::optional<std::uint64_t> start_line, std::optional<std::uint64_t> end_line) {
  if (!start_line && !end_line) return rows;
  std::erase_if(rows, [&](const ResultLine& r) {
    return (start_line && r.lineNumber < *start_line) || (end_line && r.lineNumber > *end_line);
  });
  return rows;
}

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
  joined.originalText = joined.displayText;
  joined.decorations = std::move(row.decorations);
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
    : source_(source), context_(context) {
  index_.reserve(source.size());
  for (std::size_t p = 0; p < source.size(); ++p) index_.emplace_back(source[p].lineNumber, p);
  std::sort(index_.begin(), index_.end());
}

Rows ContextExpansion::expand(Rows rows) const {
  if (source_.empty() || rows.empty()) return rows;
  const ContextSettings& context = context_;
  const auto& index = index_;
  Rows out;
  out.reserve(rows.size() * (context.concatenate ? 1 : 1 + context.lines_before + context.lines_after));
  std::vector<SourceLine> before, after;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ResultLine& row = rows[i];
    before.clear();
    after.clear();
    const std::uint64_t line = row.lineNumber;
    // Last entry whose line number is at most `line`.
    auto it = std::upper_bound(index.begin(), index.end(), line,
                               [](std::uint64_t l, const auto& e) { return l < e.first; });
    if (it != index.begin() && std::prev(it)->first == line) {
      const std::size_t anchor = static_cast<std::size_t>(std::prev(it) - index.begin());
      const std::size_t from = anchor >= context.lines_before ? anchor - context.lines_before : 0;
      for (std::size_t k = from; k < anchor; ++k) {
        const auto& s = source_[index[k].second];
        before.push_back({s.lineNumber, s.displayText});
      }
      for (std::size_t k = anchor + 1; k < index.size() && k <= anchor + context.lines_after; ++k) {
        const auto& s = source_[index[k].second];
        after.push_back({s.lineNumber, s.displayText});
      }
    }
    emit_with_context(std::move(row), before, after, context, out, copy_place(rows, i));
  }
  return out;
}

Rows apply_context_expansion(Rows rows, const Rows& source, const ContextSettings& context) {
  return ContextExpansion(source, context).expand(std::move(rows));
}

}  // namespace regex_analysis::executor
