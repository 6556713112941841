/*
 * Cuts a line range into pieces for one worker, and drives a searcher per worker over a plan's
 * pieces. `search_pieces` wraps a searcher's begin, block and end calls into the work that
 * `run_streamed` runs, making the searcher on its worker's first piece. `ScanSearcher` passes each
 * block on to its scanner, which reports to the sink.
 */
#include "line_search/piece_search.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace line_search {

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace

StreamPlan plan_in_order(util::UniqueFd fd, const file_model::line_index::LineIndex* index, std::uint64_t from,
                         std::uint64_t to, std::uint64_t lines) {
  StreamPlan plan;
  plan.fd = std::move(fd);
  plan.index = index;
  const std::uint64_t step = std::max<std::uint64_t>(lines, 1);
  for (std::uint64_t at = from; at < to; at += step) plan.pieces.push_back({at, std::min(at + step, to)});
  plan.workers = 1;
  return plan;
}

std::expected<void, std::string> search_pieces(const PieceSearch& search, const SearcherMaker& make,
                                               const PieceTake& take) {
  // One slot per worker number; a number is held by one worker at a time, so the slots need no
  // lock.
  std::vector<std::unique_ptr<PieceSearcher>> searchers(search.plan.workers);
  const PieceWork work = [&](std::size_t w, std::size_t i,
                             file_model::line_blocks::LineBlocks& blocks) -> std::expected<void, std::string> {
    auto& searcher = searchers[w];
    if (!searcher) {
      auto made = make(w);
      if (!made) return std::unexpected(std::move(made.error()));
      searcher = std::move(*made);
    }
    if (!searcher->begin(i, search.plan.pieces[i])) return {};
    for (;;) {
      auto b = blocks.next();
      if (!b) return std::unexpected(std::move(b.error()));
      if (!*b) break;
      auto go = searcher->block(**b);
      if (!go) return std::unexpected(std::move(go.error()));
      if (!*go) break;
    }
    // Reached when the blocks run out and when the searcher stops early, but not after an error or
    // a refused `begin`.
    return searcher->end(i);
  };
  return run_streamed(search.plan, search.ahead, work, take);
}

ScanSearcher::ScanSearcher(LineMatcher& matcher, MatchSink& sink, bool strip_utf8_mark)
    : sink_(sink), scanner_(matcher, sink, 0), strip_mark_(strip_utf8_mark) {}

bool ScanSearcher::begin(std::size_t, const file_model::split_parts::LineRange& lines) {
  scanner_.restart(lines.from);
  scanned_ = 0;
  return true;
}

std::expected<bool, std::string> ScanSearcher::block(const file_model::line_blocks::Block& b) {
  if (!sink_.keep_going()) return false;
  std::string_view bytes = b.bytes;
  // Cut before the count below, so the mark's three bytes are not part of `scanned_`.
  if (strip_mark_ && b.first_line == 0 && bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  sink_.on_block(scanned_);
  scanned_ += bytes.size();
  return scanner_.scan(bytes);
}

}  // namespace line_search
