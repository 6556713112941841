/*
 * Walks the result rows in input order, joins neighbours whose context windows overlap or touch
 * into one cluster, reads that cluster once through a LogLineStream, and cuts each row's own
 * context out of the shared lines. When a cluster's read fails, its rows are retried one window at
 * a time, so a failed stretch costs only the rows whose own windows fail.
 */
#include "regex_analysis/engine/log_context.hpp"

#include "regex_analysis/engine/log_line_stream.hpp"
#include "regex_analysis/engine/run_memory.hpp"

namespace regex_analysis::engine {

namespace {

// Bounds the span of a joined cluster, and so the lines held at once. It is tested only when a row
// joins, so a single row with a wider window is still read whole.
constexpr std::uint64_t kMaxClusterLines = 4096;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

struct Window {
  std::uint64_t first, last;  // inclusive
};

Window window_of(std::uint64_t line, const ContextSettings& c) {
  return {line >= c.lines_before ? line - c.lines_before : 0, sat_add(line, c.lines_after)};
}

// Emits `row` with its neighbours from `lines`, which hold consecutive log
// lines starting at lines.front().line_number.
void emit_from(ResultLine row, const Lines& lines, const ContextSettings& c, Rows& out, CopyPlace place) {
  std::vector<SourceLine> before, after;
  if (!lines.empty()) {
    const std::uint64_t base = lines.front().line_number;
    const std::uint64_t L = row.lineNumber;
    // L >= base is tested first because the unsigned difference would wrap. A row outside the
    // lines read goes out with no context.
    if (L >= base && L - base < lines.size()) {
      const std::size_t at = static_cast<std::size_t>(L - base);
      const std::size_t from = at >= c.lines_before ? at - c.lines_before : 0;
      for (std::size_t k = from; k < at; ++k) before.push_back({lines[k].line_number, lines[k].text});
      for (std::size_t k = at + 1; k < lines.size() && k - at <= c.lines_after; ++k)
        after.push_back({lines[k].line_number, lines[k].text});
    }
  }
  emit_with_context(std::move(row), before, after, c, out, place);
}

}  // namespace

Rows apply_log_context(Rows rows, file_model::buffer_trait::TextBuffer& buffer, const ContextSettings& c,
                       RunMemory* memory) {
  if (rows.empty()) return rows;
  LogLineStream stream(buffer);
  Rows out;
  out.reserve(rows.size() * (c.concatenate ? 1 : 1 + std::min<std::size_t>(c.lines_before + c.lines_after, 16)));
  RowsMeter meter(memory, out);
  Lines lines;
  std::size_t i = 0;
  while (i < rows.size()) {
    Window cluster = window_of(rows[i].lineNumber, c);
    std::size_t j = i + 1;
    while (j < rows.size()) {
      Window w = window_of(rows[j].lineNumber, c);
      // With 2 lines before and after, rows at 10 and 15 have windows 8-12 and 13-17 and join as
      // 8-17; a row at 16 starts at 14, so it opens a new cluster after 8-12. A window starting
      // before the cluster also ends it, since the read begins at cluster.first.
      if (w.first < cluster.first || w.first > sat_add(cluster.last, 1)) break;
      const std::uint64_t last = std::max(cluster.last, w.last);
      if (last - cluster.first >= kMaxClusterLines) break;
      cluster.last = last;
      ++j;
    }
    if (stream.read_window(cluster.first, sat_add(cluster.last, 1), lines)) {
      for (std::size_t k = i; k < j; ++k) {
        emit_from(std::move(rows[k]), lines, c, out, copy_place(rows, k));
        meter.measure();
      }
    } else {
      // Read each row's own window; a row whose window fails stays as it is.
      for (std::size_t k = i; k < j; ++k) {
        Window w = window_of(rows[k].lineNumber, c);
        if (stream.read_window(w.first, sat_add(w.last, 1), lines))
          emit_from(std::move(rows[k]), lines, c, out, copy_place(rows, k));
        else out.push_back(std::move(rows[k]));
        meter.measure();
      }
    }
    i = j;
  }
  return out;
}

}  // namespace regex_analysis::engine
