#include "regex_analysis/engine/root_search.hpp"

#include <fmt/format.h>

#include <memory>

#include "line_search/piece_search.hpp"
#include "line_search/regex_lines.hpp"
#include "regex_analysis/engine/collected_rows.hpp"

namespace regex_analysis::engine {

namespace {

using file_model::line_index::LineIndex;

// The pieces of the default type's search, each with what it found.
struct DefaultPiece {
  Rows rows;
  model::LinePiece line_rows;
  std::optional<MadePiece> made;
  bool cancelled = false;
};

// One worker of the default type's search: its own compiled pattern (its
// own DFA cache) matching the lines' texts, making the rows of a piece.
class DefaultSearcher final : public line_search::PieceSearcher {
 public:
  struct Shared {
    const LineIndex& index;
    const CancelFlag& cancel;
    const MadeOut* made;
    bool as_lines;
    std::vector<DefaultPiece>& pieces;
  };
  DefaultSearcher(const Shared& shared, std::size_t w, SingleMatcher rows_of, line_search::RegexLines lines)
      : shared_(shared), rows_of_(std::move(rows_of)), lines_(std::move(lines)) {
    if (shared.made) made_.emplace(shared.made->maker, w);
  }

  bool begin(std::size_t i, const file_model::split_parts::LineRange& range) override {
    piece_ = &shared_.pieces[i];
    if (range.from % kRootChunkLines == 0 && is_cancelled(shared_.cancel)) {
      piece_->cancelled = true;
      return false;
    }
    return true;
  }
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override {
    Rows& found = shared_.made ? found_ : piece_->rows;
    // A pattern with groups is matched once on a line its literal finds:
    // looking for the groups tells whether it matches.
    const bool candidates = rows_of_.group_count() > 1;
    std::optional<std::string> row_error;
    auto r = lines_.scan(b, [&](std::uint64_t n, std::string_view text) {
      auto m = shared_.as_lines ? rows_of_.match_found(text) : rows_of_.found_into(text, n, found);
      if (!m) row_error = m.error();
      else if (shared_.as_lines && *m)
        piece_->line_rows.add(n, shared_.index.offset(n), shared_.index.length(n), text, rows_of_.group_count(),
                              &rows_of_.groups());
      else if (made_ && found_.size() >= PieceMaker::kRowsAtOnce)
        made_->add(found_);
      return m.has_value();
    }, candidates);
    if (row_error) return std::unexpected(std::move(*row_error));
    if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
    return true;
  }
  std::expected<void, std::string> end(std::size_t) override {
    if (made_) piece_->made = made_->finish(found_);
    return {};
  }

 private:
  const Shared& shared_;
  SingleMatcher rows_of_;
  line_search::RegexLines lines_;
  DefaultPiece* piece_ = nullptr;
  Rows found_;  // a piece's rows before they are made
  std::optional<PieceUnderWay> made_;  // with made rows: the piece's, made a few at a time
};

// The default type over a file on disk without a result cap: the file cut
// into small pieces that never cross a chunk of kRootChunkLines lines,
// searched on all cores and handed on in file order. Chunk messages are
// sent and the cancel flag read at the start of each chunk, exactly as the
// line-by-line scan does; a cancel keeps whole chunks from the start.
SinkAnswer search_file_pieces(std::string_view pattern, const std::filesystem::path& path, const LineIndex& index,
                              const SearchEnv& env, const SearchOut& out) {
  auto matcher = SingleMatcher::compile(pattern);
  if (!matcher) return std::unexpected(matcher.error());
  // Rows of a pattern without named groups are their lines as found.
  const bool as_lines =
      out.lines && !matcher->names_groups() && matcher->group_count() <= model::LinePiece::kMaxEntries;
  const MadeOut* made = as_lines ? nullptr : out.made;
  const std::uint64_t count = index.size();
  auto plan = line_search::plan_pieces(path, index, 0, count, kRootChunkLines);
  if (!plan) return std::unexpected(plan.error());
  if (made) made->maker.start(plan->workers);
  std::vector<DefaultPiece> pieces(plan->pieces.size());
  const DefaultSearcher::Shared shared{index, env.cancel, made, as_lines, pieces};
  line_search::PieceSearch search{std::move(*plan)};
  search.ahead = as_lines ? line_search::small_answers_ahead(search.plan) : line_search::default_ahead(search.plan);
  bool stopped = false;
  const auto take = [&](std::size_t i) {
    DefaultPiece& piece = pieces[i];
    const auto range = search.plan.pieces[i];
    if (piece.cancelled) {
      stopped = true;
      return false;
    }
    if (range.from < range.to && range.from % kRootChunkLines == 0)
      env.progress(fmt::format("Searching root file lines {}-{}", range.from,
                               std::min(range.from + kRootChunkLines, count)));
    env.stats.regexOps += range.to - range.from;
    bool go;
    if (piece.made) go = piece.made->rows.size() == 0 || made->sink(std::move(*piece.made));
    else go = as_lines ? (*out.lines)(std::move(piece.line_rows)) : out.rows(std::move(piece.rows));
    Rows().swap(piece.rows);
    piece.line_rows = {};
    piece.made.reset();
    // A cancel ends the search at the end of a chunk: later rows would
    // leave a gap.
    const bool chunk_ends = range.to % kRootChunkLines == 0 || range.to >= count;
    if (!go || (chunk_ends && is_cancelled(env.cancel))) {
      stopped = true;
      return false;
    }
    return true;
  };
  auto done = line_search::search_pieces(
      search,
      [&](std::size_t w) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        auto rows_of = SingleMatcher::compile(pattern);
        auto lines = line_search::RegexLines::compile(pattern);
        if (!rows_of || !lines) return std::unexpected(!rows_of ? rows_of.error() : lines.error());
        return std::make_unique<DefaultSearcher>(shared, w, std::move(*rows_of), std::move(*lines));
      },
      take);
  if (!done) return std::unexpected(done.error());
  return stopped;
}

// The ripGrep types over a file on disk: the line searcher's rows.
SinkAnswer search_file_lines(std::string_view pattern, bool pcre, const std::filesystem::path& path,
                             const LineIndex& index, const SearchEnv& env, const SearchOut& out) {
  env.progress(pcre ? "Searching root file with RipGrep+PCRE2..." : "Searching root file with RipGrep...");
  bool sink_stopped = false;
  const RowSink to_rows = [&](Rows&& rows) {
    sink_stopped = !out.rows(std::move(rows));
    return !sink_stopped;
  };
  const LinesSink to_lines = [&](model::LinePiece&& piece) {
    sink_stopped = !(*out.lines)(std::move(piece));
    return !sink_stopped;
  };
  auto found = search_line_file({.path = path.string(),
                                 .pattern = pattern,
                                 .pcre2 = pcre,
                                 .control = {&env.cancel, env.result_cap},
                                 .index = &index},
                                {to_rows, out.lines ? &to_lines : nullptr, out.made});
  if (!found) return std::unexpected(found.error());
  env.stats.regexOps += found->matches;
  const bool cancelled = is_cancelled(env.cancel) || sink_stopped;
  if (!cancelled && env.result_cap != 0 && found->rows >= env.result_cap)
    env.progress(fmt::format("Result cap ({}) reached — search stopped early", env.result_cap));
  return cancelled;
}

}  // namespace

SinkAnswer search_root_file_into(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                                 const SearchEnv& env, const SearchOut& out) {
  if (is_cancelled(env.cancel)) return true;
  const auto path = buffer.file_on_disk();
  const LineIndex* index = path ? buffer.file_line_index() : nullptr;
  if (search_type != model::SearchType::pcre2) {
    const bool pcre = search_type == model::SearchType::ripGrepPcre2;
    if (index) return search_file_lines(pattern, pcre, *path, *index, env, out);
    env.progress(pcre ? "RipGrep+PCRE2 unavailable for in-memory source; falling back to regex scan"
                      : "RipGrep unavailable for in-memory source; falling back to regex scan");
  }
  if (index && env.result_cap == 0) return search_file_pieces(pattern, *path, *index, env, out);
  return search_file_buffered_into(pattern, buffer, env, out.rows);
}

SearchAnswer search_root_file(std::string_view pattern, model::SearchType search_type, TextBuffer& buffer,
                              const SearchEnv& env) {
  Collected all;
  const RowSink sink = all.sink();
  return all.answer(search_root_file_into(pattern, search_type, buffer, env, {sink}));
}

}  // namespace regex_analysis::engine
