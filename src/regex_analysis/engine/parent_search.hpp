// Searches over a list of rows (a parent's rows, or log lines taken as rows):
// one pattern, or several patterns each under its scope letter. The text a
// pattern sees is always the row's display text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/engine/row_matchers.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/engine/search_types.hpp"

namespace regex_analysis::engine {

SearchAnswer search_results(std::string_view pattern, const Rows& parent_rows, const SearchEnv& env);

SearchAnswer search_results_multi(const std::vector<std::string>& patterns, const Rows& parent_rows,
                                  const SearchEnv& env);

// The same over a node's stored rows, read in place. Given `maker` and no
// cap, the rows a thread finds are made there (`made` of the answer).
SearchAnswer search_stored_results(std::string_view pattern, const model::NodeRows& parent_rows, const SearchEnv& env,
                                   PieceMaker* maker = nullptr);
SearchAnswer search_stored_results_multi(const std::vector<std::string>& patterns, const model::NodeRows& parent_rows,
                                         const SearchEnv& env);

// The per-row bookkeeping of both searches (cancel, cap, progress every
// 1,000 rows), shared with the streamed search of log lines so that both
// report the same lines. `before(i)` is called ahead of row i.
class RowSearchLoop {
 public:
  enum class Step { go, cancelled, capped };
  RowSearchLoop(bool multi, std::uint64_t total, const SearchEnv& env)
      : multi_(multi), total_(total), cancel_(env.cancel), progress_(env.progress), cap_(env.result_cap) {}
  Step before(std::uint64_t i, std::size_t rows_so_far);
  // Rows [i, i + count) at once, for a search without a cap: the progress
  // lines `before` would send, the cancel flag read before the first row
  // and after each line. Answers how many rows went before a cancel
  // (`count` when none did).
  std::uint64_t pass(std::uint64_t i, std::uint64_t count);

 private:
  void progress_line(std::uint64_t i);
  bool multi_;
  std::uint64_t total_;
  const CancelFlag& cancel_;
  const ProgressFn& progress_;
  std::uint64_t cap_;
};

// A search of a parent's rows that come in pages (a spilled parent read a
// page at a time): the row index, the cap and the stop carry over from one
// page to the next, so the pages together answer what one list would. A
// large page is matched on several threads, each with its own copy of the
// pattern(s), and the rows are then taken in order as one thread would take
// them: the same rows, progress lines, cap, stop and counts.
class ParentScan {
 public:
  // Fails with "Invalid regex: {}".
  static std::expected<ParentScan, std::string> single(std::string_view pattern, std::uint64_t total,
                                                       const SearchEnv& env);
  static ParentScan multi(const std::vector<std::string>& patterns, std::uint64_t total, const SearchEnv& env);
  // The rows of `page` that match; after a stop (cancel, cap or a search
  // error, which the scan answers and which ends it) nothing more.
  SearchAnswer scan(const Rows& page, RunStats& stats);
  SearchAnswer scan(const model::NodeRows& rows, RunStats& stats);
  bool stopped() const { return stopped_; }
  // From now on, without a cap, the rows of a page matched on several
  // threads are made on the thread that found them; the answer holds them
  // as made pieces, in order. A stop keeps the pieces up to the one it
  // fell in, which holds the rows that thread found before it stopped.
  void make_with(PieceMaker& maker);

 private:
  ParentScan(RowScanner scanner, std::vector<std::string> patterns, std::uint64_t total, const SearchEnv& env);
  template <class RowList>
  SearchAnswer scan_rows(const RowList& page, RunStats& stats);
  template <class RowList>
  SearchAnswer scan_in_order(const RowList& page, RunStats& stats);
  // Rows [from, to) of `page` into `out`; answers false when the scan
  // stopped (cancel, cap, or an engine error, which it leaves in `error`).
  template <class RowList>
  bool scan_block(const RowList& page, std::size_t from, std::size_t to, std::size_t threads, RunStats& stats,
                  SearchOutcome& out, std::optional<std::string>& error);
  struct Share;
  template <class RowList>
  void run_share(const RowList& page, Share& sh, RowScanner& scanner, std::size_t thread);
  // What one thread found in its share of a block: the rows, the page
  // index of each, the engine calls of each row it searched, and where it
  // stopped (the cancel flag, or an engine error) when it did not reach the
  // end of its share; or those rows made, when they are made there.
  struct Share {
    std::size_t from = 0, to = 0;
    Rows rows;
    std::vector<std::size_t> at;
    std::vector<std::uint32_t> ops;
    std::size_t stop = SIZE_MAX;
    std::optional<std::string> error;
    std::optional<MadePiece> made;
  };
  RowScanner scanner_;
  std::vector<std::string> patterns_;  // what each thread's scanner is compiled from
  std::vector<RowScanner> more_;       // the scanners of the other threads
  PieceMaker* maker_ = nullptr;
  std::uint64_t cap_ = 0;
  std::vector<Share> shares_;
  const CancelFlag& cancel_;
  RowSearchLoop loop_;
  std::uint64_t seen_ = 0;
  std::uint64_t found_ = 0;
  bool stopped_ = false;
};

}  // namespace regex_analysis::engine
