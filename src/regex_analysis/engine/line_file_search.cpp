/*
 * Searches one log file with either regex engine and hands the rows on in pieces. The pattern is
 * compiled first, then the file is opened and, if need be, indexed, and a plan splits its lines
 * into pieces. Workers scan the pieces through a CaptureSink and leave the results in a slot per
 * piece, from which RowSearch::take passes them to the caller's sink and keeps the count. The list
 * forms at the end run the same search and join its batches.
 */
#include "regex_analysis/engine/line_file_search.hpp"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "file_model/line_scan.hpp"
#include "file_model/regular_file.hpp"
#include "line_search/engine_matchers.hpp"
#include "line_search/join_parts.hpp"
#include "line_search/piece_search.hpp"

namespace regex_analysis::engine {
namespace {

using line_search::LineMatcher;
using file_model::line_index::LineIndex;

// Group 0 is the whole match, so the walk starts at 1, and unnamed groups are skipped without
// shifting the numbers: with group 1 named "id", group 2 unnamed and group 3 named "ms", the
// entries are (1, id) and (3, ms).
model::capture_helpers::CaptureSchema schema_of(const LineMatcher& m) {
  model::capture_helpers::CaptureSchema schema;
  const auto& names = m.capture_names();
  for (std::size_t g = 1; g < names.size(); ++g)
    if (names[g]) schema.entries.push_back({g, *names[g]});
  return schema;
}

using MatcherBuild = std::function<std::expected<std::unique_ptr<LineMatcher>, std::string>()>;

// The search of one file's pieces: each worker with its own matcher and
// sink, each piece's rows handed on in file order as soon as it is done;
// the rows are cut at the cap, and a cancel ends the search after the
// piece that saw it, so what was handed on is always a prefix.
class RowSearch {
 public:
  // Picks one of three forms for the whole search: line rows, made pieces or plain result rows.
  // Line rows need a sink for them, no named group and few enough groups for a LinePiece. The
  // slots are sized here, so storing a piece later never reallocates them. The arguments are kept
  // by reference and must outlive the search.
  RowSearch(const LineFileSearch& what, const SearchOut& out, LineMatcher& first, const LineIndex& index,
            std::size_t pieces)
      : what_(what), out_(out), first_(first), index_(index),
        as_lines_(out.lines && schema_of(first).entries.empty() &&
                  first.capture_names().size() <= model::LinePiece::kMaxEntries),
        // Pieces are made on the search threads only when none is cut at a cap.
        made_(!as_lines_ && what.control.max_results == 0 ? out.made : nullptr),
        rows_(pieces), line_pieces_(as_lines_ ? pieces : 0), made_pieces_(made_ ? pieces : 0) {}

  bool as_lines() const { return as_lines_; }
  void start(std::size_t workers) {
    if (made_) made_->maker.start(workers);
  }
  std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> searcher(std::size_t w,
                                                                                   const MatcherBuild& build);
  bool take(std::size_t i);
  SearchCount count;

 private:
  class Worker;

  const LineFileSearch& what_;
  const SearchOut& out_;
  LineMatcher& first_;
  const LineIndex& index_;
  // Fields are initialised in the order they are declared: `made_` reads `as_lines_`, and the slot
  // vectors read both, so these must stay in this order.
  const bool as_lines_;
  const MadeOut* made_;
  std::vector<std::vector<model::ResultLine>> rows_;
  std::vector<model::LinePiece> line_pieces_;
  std::vector<MadePiece> made_pieces_;
};

// One worker: its matcher finds the raw lines, its sink makes their rows,
// which are left with the search at each piece's end.
class RowSearch::Worker final : public line_search::PieceSearcher {
 public:
  // The sink and the scan keep using `matcher`, which for a worker with its own is the object
  // `own_` holds; moving the pointer leaves that object in place.
  Worker(RowSearch& search, std::size_t w, std::unique_ptr<LineMatcher> own, LineMatcher& matcher)
      : search_(search), own_(std::move(own)),
        sink_(std::string(search.what_.pattern), schema_of(matcher), matcher, search.what_.control),
        scan_(matcher, sink_, true) {
    if (search.as_lines_) sink_.keep_lines(search.index_);
    if (search.made_) {
      made_.emplace(search.made_->maker, w);
      sink_.take_rows = [this](std::vector<model::ResultLine>& rows) { made_->add(rows); };
    }
  }

  bool begin(std::size_t i, const file_model::split_parts::LineRange& range) override {
    // The piece's bytes size its row list as the whole file's do.
    const LineIndex& index = search_.index_;
    // The size runs from the start of the first line to the end of the last: from offset 1000 to a
    // last line at 4900 with length 100 gives 4000 bytes. An empty range has no last line to ask
    // for, and line rows do not use the row list this hint sizes.
    if (range.to > range.from && !search_.as_lines_)
      sink_.set_size_hint(index.offset(range.to - 1) + index.length(range.to - 1) - index.offset(range.from));
    return scan_.begin(i, range);
  }
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override { return scan_.block(b); }
  std::expected<void, std::string> end(std::size_t i) override {
    // A sink failure merely stops the scan, so it has to be turned into the search's error here,
    // before a partial piece is stored.
    if (sink_.error) return std::unexpected(*sink_.error);
    if (search_.as_lines_) {
      // The sink counts what it holds against the cap, so it is emptied after each piece; the cap
      // inside a worker is thus per piece, and `take` applies it to the whole file.
      search_.line_pieces_[i] = std::move(sink_.line_rows);
      sink_.line_rows = {};
    }
    if (made_) {
      search_.made_pieces_[i] = made_->finish(sink_.rows);
      return {};
    }
    search_.rows_[i] = std::move(sink_.rows);
    sink_.rows = {};
    return {};
  }

 private:
  RowSearch& search_;
  // Declared before the sink and the scan so that it is destroyed after them, as they refer to the
  // matcher.
  std::unique_ptr<LineMatcher> own_;
  CaptureSink sink_;
  line_search::ScanSearcher scan_;
  std::optional<PieceUnderWay> made_;  // with made rows: the piece's, made a few at a time
};

std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> RowSearch::searcher(
    std::size_t w, const MatcherBuild& build) {
  std::unique_ptr<LineMatcher> own;
  // Worker 0 uses the matcher already built to check the pattern; each other worker compiles its
  // own.
  if (w > 0) {
    auto m = build();
    if (!m) return std::unexpected(m.error());
    own = std::move(*m);
  }
  LineMatcher& matcher = w == 0 ? first_ : *own;
  return std::make_unique<Worker>(*this, w, std::move(own), matcher);
}

// Answers whether the search should go on. Empty pieces are not handed on and do not stop it, and
// a cancel seen here still lets this piece through.
bool RowSearch::take(std::size_t i) {
  const SearchControl& control = what_.control;
  const bool cancelled = control.cancel && control.cancel->load(std::memory_order_relaxed);
  if (made_) {
    MadePiece piece = std::move(made_pieces_[i]);
    made_pieces_[i] = {};
    count.rows += piece.rows.size();
    return (piece.rows.size() == 0 || made_->sink(std::move(piece))) && !cancelled;
  }
  auto rows = std::move(rows_[i]);
  model::LinePiece line_rows;
  if (as_lines_) line_rows = std::move(line_pieces_[i]);
  const std::size_t found = as_lines_ ? line_rows.size() : rows.size();
  bool capped = false;
  // With a cap of 100, 70 rows counted and 50 found, 30 are kept. Reaching the cap exactly also
  // ends the search, since no later row could be used.
  if (control.max_results != 0 && count.rows + found >= control.max_results) {
    // For line rows this list is empty, and the min keeps resize from filling it with blank rows.
    rows.resize(std::min(rows.size(), control.max_results - count.rows));
    line_rows.truncate(control.max_results - count.rows);
    capped = true;
  }
  // Counted after the cut but before the sink is asked, so a batch that the sink answers with
  // false is still in the count.
  count.rows += as_lines_ ? line_rows.size() : rows.size();
  const bool go = as_lines_ ? line_rows.empty() || (*out_.lines)(std::move(line_rows))
                            : rows.empty() || out_.rows(std::move(rows));
  return go && !capped && !cancelled;
}

std::expected<SearchCount, std::string> run(const LineFileSearch& what, const SearchOut& out, LineMatcher& first,
                                            const MatcherBuild& build) {
  auto opened = file_model::regular_file::open_regular(what.path);
  if (!opened)
    return std::unexpected(
        fmt::format("Search error: {}", file_model::regular_file::open_error(opened.error(), true)));
  // The file is read through its line blocks, as every other reader of it
  // reads it (one piece or many); a file without an index is indexed first.
  const LineIndex* index = what.index;
  // Lives at function level because `index` points into it until the search is done.
  std::optional<LineIndex> own_index;
  if (!index) {
    auto scanned = file_model::line_scan::scan_file(what.path, [](const file_model::line_scan::Progress&) {});
    if (!scanned) return std::unexpected(fmt::format("Search error: {}", scanned.error()));
    own_index = std::move(*scanned);
    index = &*own_index;
  }
  line_search::PieceSearch search{line_search::plan_open(std::move(*opened), *index, 0, index->size(), 0)};
  RowSearch rows(what, out, first, *index, search.plan.pieces.size());
  search.ahead = rows.as_lines() ? line_search::small_answers_ahead(search.plan)
                                 : line_search::default_ahead(search.plan);
  // The maker has to know the worker count before any worker is created, as each one registers
  // with it under its own number.
  rows.start(search.plan.workers);
  auto done = line_search::search_pieces(
      search, [&](std::size_t w) { return rows.searcher(w, build); }, [&](std::size_t i) { return rows.take(i); });
  if (!done) return std::unexpected(fmt::format("Search error: {}", done.error()));
  // Matches are the rows counted by `take`, so they stop at the cap too and do not tell how many
  // lines would have matched in all.
  rows.count.matches = rows.count.rows;
  return rows.count;
}

// The first build checks the pattern before the file is touched and gives worker 0 its matcher;
// `build` repeats it for the others. The message is a parameter, not a compile-time constant,
// hence fmt::runtime.
template <class Matcher>
std::expected<SearchCount, std::string> search_with(const LineFileSearch& what, const SearchOut& out,
                                                    const char* invalid) {
  auto matcher = Matcher::build(what.pattern);
  if (!matcher) return std::unexpected(fmt::format(fmt::runtime(invalid), matcher.error()));
  const MatcherBuild build = [&]() -> std::expected<std::unique_ptr<LineMatcher>, std::string> {
    auto m = Matcher::build(what.pattern);
    if (!m) return std::unexpected(m.error());
    return std::unique_ptr<LineMatcher>(std::move(*m));
  };
  return run(what, out, **matcher, build);
}

// The rows of a search in one list.
MatchingRows collected(const LineFileSearch& what) {
  std::vector<std::vector<model::ResultLine>> batches;
  // Never refuses a batch, so the sink itself does not end the search early.
  const RowSink rows = [&](std::vector<model::ResultLine>&& batch) {
    batches.push_back(std::move(batch));
    return true;
  };
  auto count = search_line_file(what, {rows});
  if (!count) return std::unexpected(count.error());
  return std::pair{line_search::join_parts(batches), count->matches};
}

}  // namespace

std::expected<SearchCount, std::string> search_line_file(const LineFileSearch& what, const SearchOut& out) {
  if (what.pcre2) return search_with<line_search::Pcre2LineMatcher>(what, out, "Invalid PCRE2 pattern: {}");
  return search_with<line_search::BuiltinLineMatcher>(what, out, "Invalid regex pattern: {}");
}

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control) {
  return collected({.path = path, .pattern = pattern, .control = control});
}

MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern, SearchControl control) {
  return collected({.path = path, .pattern = pattern, .pcre2 = true, .control = control});
}

}  // namespace regex_analysis::engine
