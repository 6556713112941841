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

std::expected<ParentScan, std::string> ParentScan::single(std::string_view pattern, std::uint64_t total,
                                                           const CancelFlag& cancel, const ProgressFn& progress,
                                                           std::uint64_t result_cap) {
  auto m = SingleMatcher::compile(pattern);
  if (!m) return std::unexpected(m.error());
  return ParentScan(RowScanner(std::move(*m)), total, cancel, progress, result_cap);
}

ParentScan ParentScan::multi(const std::vector<std::string>& patterns, std::uint64_t total, RunStats& stats,
                             const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  return ParentScan(RowScanner(MultiMatcher::compile(patterns, stats)), total, cancel, progress, result_cap);
}

ParentScan::ParentScan(RowScanner scanner, std::uint64_t total, const CancelFlag& cancel, const ProgressFn& progress,
                       std::uint64_t result_cap)
    : scanner_(std::move(scanner)), loop_(scanner_.is_multi(), total, cancel, progress, result_cap) {}

template <class RowList>
SearchAnswer ParentScan::scan_rows(const RowList& page, RunStats& stats) {
  SearchOutcome out;
  if (scanner_.empty() || stopped_) return out;
  for (const auto& row : page) {
    auto step = loop_.before(seen_, found_ + out.rows.size());
    if (step != RowSearchLoop::Step::go) {
      out.cancelled = step == RowSearchLoop::Step::cancelled;
      stopped_ = true;
      break;
    }
    ++seen_;
    if (auto m = scanner_.match_into(row.displayText, row.lineNumber, out.rows, stats); !m) {
      stopped_ = true;
      return std::unexpected(m.error());
    }
  }
  found_ += out.rows.size();
  return out;
}

SearchAnswer ParentScan::scan(const Rows& page, RunStats& stats) { return scan_rows(page, stats); }
SearchAnswer ParentScan::scan(const model::NodeRows& rows, RunStats& stats) { return scan_rows(rows, stats); }

namespace {

template <class RowList>
SearchAnswer search_one(std::string_view pattern, const RowList& parent_rows, RunStats& stats,
                        const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  auto scan = ParentScan::single(pattern, parent_rows.size(), cancel, progress, result_cap);
  if (!scan) return std::unexpected(scan.error());
  return scan->scan(parent_rows, stats);
}

template <class RowList>
SearchAnswer search_many(const std::vector<std::string>& patterns, const RowList& parent_rows, RunStats& stats,
                         const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  auto scan = ParentScan::multi(patterns, parent_rows.size(), stats, cancel, progress, result_cap);
  return scan.scan(parent_rows, stats);
}

}  // namespace

SearchAnswer search_results(std::string_view pattern, const Rows& parent_rows, RunStats& stats,
                            const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  return search_one(pattern, parent_rows, stats, cancel, progress, result_cap);
}
SearchAnswer search_stored_results(std::string_view pattern, const model::NodeRows& parent_rows, RunStats& stats,
                            const CancelFlag& cancel, const ProgressFn& progress, std::uint64_t result_cap) {
  return search_one(pattern, parent_rows, stats, cancel, progress, result_cap);
}
SearchAnswer search_results_multi(const std::vector<std::string>& patterns, const Rows& parent_rows,
                                   RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress,
                                   std::uint64_t result_cap) {
  return search_many(patterns, parent_rows, stats, cancel, progress, result_cap);
}
SearchAnswer search_stored_results_multi(const std::vector<std::string>& patterns, const model::NodeRows& parent_rows,
                                   RunStats& stats, const CancelFlag& cancel, const ProgressFn& progress,
                                   std::uint64_t result_cap) {
  return search_many(patterns, parent_rows, stats, cancel, progress, result_cap);
}

}  // namespace regex_analysis::executor
