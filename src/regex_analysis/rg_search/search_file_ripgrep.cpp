/*
 * Searches one file for one pattern and hands the matching lines on in file order. The public
 * functions pick the engine, search_with() builds the first matcher, run() opens the file and
 * provides a line index, and run_streamed() searches the pieces. Its first callback runs for a
 * worker and leaves a piece's result in that piece's slot; its second takes the slots in file
 * order, applies the cap and calls one of the sinks. The functions that return a list go through
 * collected(), which gathers the batches.
 */
#include "regex_analysis/rg_search/search_file_ripgrep.hpp"

#include <functional>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "file_model/line_scan.hpp"
#include "file_model/regular_file.hpp"
#include "line_search/join_parts.hpp"
#include "line_search/streamed_split.hpp"
#include "regex_analysis/rg_search/matchers.hpp"

namespace regex_analysis::rg_search {
namespace {

// Lists the named groups with their numbers. Group 0, the whole match, and unnamed groups are left
// out: `(a)(?<x>b)` gives the single entry {2, "x"}.
model::capture_helpers::CaptureSchema schema_of(const LineMatcher& m) {
  model::capture_helpers::CaptureSchema schema;
  const auto& names = m.capture_names();
  for (std::size_t g = 1; g < names.size(); ++g)
    if (names[g]) schema.entries.push_back({g, *names[g]});
  return schema;
}

using MatcherBuild = std::function<std::expected<std::unique_ptr<LineMatcher>, std::string>()>;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The pieces of a file searched at once, each worker with its own matcher
// and sink, each piece's rows handed on in file order as soon as it is
// done; the rows are cut at the cap, and a cancel ends the search after
// the piece that saw it, so what was handed on is always a prefix.
std::expected<SearchCount, std::string> run_streamed(line_search::StreamPlan plan, std::string_view pattern,
                                                     LineMatcher& first, const MatcherBuild& build,
                                                     SearchControl control, const RowsSink& out,
                                                     const LinesSink* lines, const MadeOut* made_out) {
  const std::size_t n = plan.workers;
  // Unnamed groups alone do not rule out line pieces, but a pattern with more than kMaxEntries
  // entries, the whole match included, falls back to full rows.
  const bool as_lines = lines && schema_of(first).entries.empty() && first.capture_names().size() <= model::LinePiece::kMaxEntries;
  // Pieces are made on the search threads only when none is cut at a cap.
  const MadeOut* made = !as_lines && control.max_results == 0 ? made_out : nullptr;
  if (made) made->maker.start(n);
  // Declared before `sinks`, whose elements refer to these matchers, so that the matchers are
  // destroyed last. Slot 0 stays null: worker 0 uses the caller's `first`.
  std::vector<std::unique_ptr<LineMatcher>> matchers(n);
  std::vector<std::unique_ptr<CaptureSink>> sinks(n);
  for (std::size_t w = 0; w < n; ++w) {
    if (w > 0) {
      auto m = build();
      if (!m) return std::unexpected(fmt::format("Search error: {}", m.error()));
      matchers[w] = std::move(*m);
    }
    LineMatcher& matcher = w == 0 ? first : *matchers[w];
    sinks[w] = std::make_unique<CaptureSink>(std::string(pattern), schema_of(matcher), matcher, control);
    if (as_lines) sinks[w]->keep_lines(*plan.index);
  }
  // One slot per piece, sized up front so that no element moves while workers write. The next two
  // lists stay empty unless their form is in use, and are indexed only then.
  std::vector<std::vector<model::ResultLine>> pieces(plan.pieces.size());
  std::vector<model::LinePiece> line_pieces(as_lines ? plan.pieces.size() : 0);
  std::vector<MadePiece> made_pieces(made ? plan.pieces.size() : 0);
  const auto& index = *plan.index;
  SearchCount count;
  auto done = line_search::run_streamed(
      plan, as_lines ? line_search::small_answers_ahead(plan) : line_search::default_ahead(plan),
      [&](std::size_t w, std::size_t i, file_model::line_blocks::LineBlocks& blocks) -> std::expected<void, std::string> {
        CaptureSink& sink = *sinks[w];
        // The piece's bytes size its row list as the whole file's do.
        const auto& range = plan.pieces[i];
        // The hint is the span from the start of the piece's first line to the end of its last,
        // which grow_rows() estimates from; an empty range has no last line to ask for.
        if (range.to > range.from && !as_lines)
          sink.set_size_hint(index.offset(range.to - 1) + index.length(range.to - 1) - index.offset(range.from));
        line_search::BlockScanner scanner(w == 0 ? first : *matchers[w], sink, range.from);
        std::uint64_t scanned = 0;
        // Turns false on a cancel or once this piece alone reaches the cap; the cap over all
        // pieces is applied when the rows are handed on.
        while (sink.keep_going()) {
          auto b = blocks.next();
          if (!b) return std::unexpected(fmt::format("Search error: {}", b.error()));
          if (!*b) break;
          std::string_view bytes = (*b)->bytes;
          // These types give line 0 without a UTF-8 byte-order mark.
          if ((*b)->first_line == 0 && bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
          sink.on_block(scanned);
          scanned += bytes.size();
          auto r = scanner.scan(bytes);
          if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
          if (!*r) break;
        }
        // A failed capture ends the scan through a false from on_match(), just as the cap does, so
        // the error has to be looked up here.
        if (sink.error) return std::unexpected(fmt::format("Search error: {}", *sink.error));
        if (as_lines) {
          line_pieces[i] = std::move(sink.line_rows);
          sink.line_rows = {};
        }
        if (made) {
          made_pieces[i] = made->maker.make(w, sink.rows);
          return {};
        }
        pieces[i] = std::move(sink.rows);
        // The worker reuses its sink, so the moved-from list is reset: keep_going() must count the
        // next piece from zero rows.
        sink.rows = {};
        return {};
      },
      [&](std::size_t i) {
        // A cancel does not drop this piece. Its rows, perhaps cut short, still follow directly on
        // those handed on before, so they go out first and the search stops after them.
        const bool cancelled = control.cancel && control.cancel->load(std::memory_order_relaxed);
        if (made) {
          MadePiece piece = std::move(made_pieces[i]);
          made_pieces[i] = {};
          count.rows += piece.rows.size();
          return (piece.rows.size() == 0 || made->sink(std::move(piece))) && !cancelled;
        }
        auto rows = std::move(pieces[i]);
        model::LinePiece line_rows;
        if (as_lines) line_rows = std::move(line_pieces[i]);
        const std::size_t found = as_lines ? line_rows.size() : rows.size();
        bool capped = false;
        if (control.max_results != 0 && count.rows + found >= control.max_results) {
          // With a cap of 100 and 70 rows already out, a piece of 50 is cut to 30. The subtraction
          // cannot wrap, because reaching the cap stops the search.
          rows.resize(std::min(rows.size(), control.max_results - count.rows));
          line_rows.truncate(control.max_results - count.rows);
          capped = true;
        }
        count.rows += as_lines ? line_rows.size() : rows.size();
        const bool go = as_lines ? line_rows.empty() || (*lines)(std::move(line_rows))
                                 : rows.empty() || out(std::move(rows));
        return go && !capped && !cancelled;
      });
  if (!done) return std::unexpected(done.error());
  // Each row is one matching line, so a capped search reports the rows up to the cap, not the
  // matches in the whole file.
  count.matches = count.rows;
  return count;
}

std::expected<SearchCount, std::string> run(const std::string& path, std::string_view pattern, LineMatcher& matcher,
                                            const MatcherBuild& build, SearchControl control,
                                            const file_model::line_index::LineIndex* index, const RowsSink& out,
                                            const LinesSink* lines, const MadeOut* made) {
  // Opened before any indexing, so a file that cannot be opened gets the text of open_error() and
  // not that of a failed scan.
  auto opened = file_model::regular_file::open_regular(path);
  if (!opened)
    return std::unexpected(fmt::format("Search error: {}", file_model::regular_file::open_error(opened.error(), true)));
  // The file is read through its line blocks, as every other reader of it
  // reads it (one piece or many); a file without an index is indexed first.
  std::optional<file_model::line_index::LineIndex> own_index;
  // The plan reaches the index through a pointer, so a freshly made one is kept in this frame
  // until the search is over.
  if (!index) {
    auto scanned = file_model::line_scan::scan_file(path, [](const file_model::line_scan::Progress&) {});
    if (!scanned) return std::unexpected(fmt::format("Search error: {}", scanned.error()));
    own_index = std::move(*scanned);
    index = &*own_index;
  }
  return run_streamed(line_search::plan_open(std::move(*opened), *index, 0, index->size(), 0), pattern, matcher,
                      build, control, out, lines, made);
}

// Builds the first matcher before the file is touched, so a bad pattern is reported as such
// whatever the state of the file. `invalid` must hold one "{}" for the engine's text; as it is
// chosen at run time, it needs fmt::runtime.
template <class Matcher>
std::expected<SearchCount, std::string> search_with(const std::string& path, std::string_view pattern,
                                                    SearchControl control,
                                                    const file_model::line_index::LineIndex* index,
                                                    const char* invalid, const RowsSink& out,
                                                    const LinesSink* lines = nullptr, const MadeOut* made = nullptr) {
  auto matcher = Matcher::build(pattern);
  if (!matcher) return std::unexpected(fmt::format(fmt::runtime(invalid), matcher.error()));
  // Gives each further worker a matcher of its own; a failure here is reported as a search error,
  // not through `invalid`.
  const MatcherBuild build = [&]() -> std::expected<std::unique_ptr<LineMatcher>, std::string> {
    auto m = Matcher::build(pattern);
    if (!m) return std::unexpected(m.error());
    return std::unique_ptr<LineMatcher>(std::move(*m));
  };
  return run(path, pattern, **matcher, build, control, index, out, lines, made);
}

// The rows of a search in one list.
MatchingRows collected(const std::function<std::expected<SearchCount, std::string>(const RowsSink&)>& search) {
  std::vector<std::vector<model::ResultLine>> batches;
  // Never asks to stop, so the list ends early only through the cap, the cancel flag or a failure;
  // after a failure the batches gathered so far are dropped.
  auto count = search([&](std::vector<model::ResultLine>&& rows) {
    batches.push_back(std::move(rows));
    return true;
  });
  if (!count) return std::unexpected(count.error());
  return std::pair{line_search::join_parts(batches), count->matches};
}

constexpr const char* kInvalidBuiltin = "Invalid regex pattern: {}";
constexpr const char* kInvalidPcre2 = "Invalid PCRE2 pattern: {}";

}  // namespace

std::expected<SearchCount, std::string> search_file_into(const std::string& path, std::string_view pattern,
                                                         bool pcre2, SearchControl control, const RowsSink& out) {
  // Without an index, run() scans the whole file for one before searching.
  if (pcre2) return search_with<Pcre2LineMatcher>(path, pattern, control, nullptr, kInvalidPcre2, out);
  return search_with<BuiltinLineMatcher>(path, pattern, control, nullptr, kInvalidBuiltin, out);
}

std::expected<SearchCount, std::string> search_file_streamed(const std::string& path, std::string_view pattern,
                                                             bool pcre2, SearchControl control,
                                                             const file_model::line_index::LineIndex& index,
                                                             const RowsSink& out, const LinesSink* lines,
                                                             const MadeOut* made) {
  if (pcre2) return search_with<Pcre2LineMatcher>(path, pattern, control, &index, kInvalidPcre2, out, lines, made);
  return search_with<BuiltinLineMatcher>(path, pattern, control, &index, kInvalidBuiltin, out, lines, made);
}

MatchingRows search_file_ripgrep(const std::string& path, std::string_view pattern, SearchControl control) {
  return collected([&](const RowsSink& out) { return search_file_into(path, pattern, false, control, out); });
}

MatchingRows search_file_ripgrep_pcre2(const std::string& path, std::string_view pattern, SearchControl control) {
  return collected([&](const RowsSink& out) { return search_file_into(path, pattern, true, control, out); });
}

MatchingRows search_file_split(const std::string& path, std::string_view pattern, bool pcre2, SearchControl control,
                               const file_model::line_index::LineIndex& index) {
  // `lines` and `made` stay null here, so the rows arrive through `out`, the form collected()
  // gathers.
  return collected(
      [&](const RowsSink& out) { return search_file_streamed(path, pattern, pcre2, control, index, out); });
}

}  // namespace regex_analysis::rg_search
