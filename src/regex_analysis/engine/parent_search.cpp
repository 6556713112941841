#include "regex_analysis/engine/parent_search.hpp"

#include <fmt/format.h>

namespace regex_analysis::executor {

RowSearchLoop::Step RowSearchLoop::before(std::uint64_t i, std::size_t rows_so_far) {
  if (is_cancelled(cancel_)) return Step::cancelled;
  if (cap_ != 0 && rows_so_far >= cap_) {
    if (multi_)
      progress_(fmt::format("Result cap ({}) reached at parent index {}/{}", cap_, i, total_));
    else
      progress_(fmt::format("Result cap ({}) reached at parent index {} / {} — search stopped early", cap_, i,
                            total_));
    return Step::capped;
  }
  if (i % 1000 == 0)
    progress_(multi_ ? fmt::format("Multi-pattern search... {}/{}", i, total_)
                     : fmt::format("Searching parent results... {}/{}", i, total_));
  return Step::go;
}

namespace {
SearchOutcome scan(RowScanner& scanner, const Rows& parent_rows, RunStats& stats, const CancelFlag& cancel,
                   const ProgressFn& progress, std::uint64_t result_cap) {
  SearchOutcome out;
  RowSearchLoop loop(scanner.is_multi(), parent_rows.size(), cancel, progress, result_cap);
  for (std::size_t i = 0; i < parent_rows.size(); ++i) {
    auto step = loop.before(i, out.rows.size());
    if (step == RowSearchLoop::Step::cancelled) {
      out.cancelled = true;
      return out;
    }
    if (step == RowSearchLoop::Step::capped) return out;
    scanner.match_into(parent_rows[i].displayText, parent_rows[i].lineNumber, out.rows, stats);
  }
  return out;
}
}  // namespace

SearchAnswer search_results(std::string_view pattern, const Rows& parent_rows, RunStats& stats,
                            const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  auto m = SingleMatcher::compile(pattern);
  if (!m) return std::unexpected(m.error());
  RowScanner scanner(std::move(*m));
  return scan(scanner, parent_rows, stats, cancel, progress, result_cap);
}

SearchOutcome search_results_multi(const std::vector<std::string>& patterns, const Rows& parent_rows,
                                   RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress,
                                   std::uint64_t result_cap) {
  RowScanner scanner(MultiMatcher::compile(patterns, stats));
  if (scanner.empty()) return {};
  return scan(scanner, parent_rows, stats, cancel, progress, result_cap);
}

}  // namespace regex_analysis::executor
