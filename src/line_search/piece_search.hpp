// The one searcher of an indexed log file: the plan's pieces searched on
// all cores in line blocks, each worker with a searcher of its own (its own
// matcher and sink), each piece's answer taken on the caller's thread in
// file order. `ScanSearcher` is the searcher of raw lines: a `LineMatcher`
// finds them in each block and a `MatchSink` takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_model/line_blocks.hpp"
#include "file_model/split_parts.hpp"
#include "line_search/block_scanner.hpp"
#include "line_search/line_matcher.hpp"
#include "line_search/streamed_split.hpp"

namespace line_search {

// One worker's search of its pieces, one after another (so its state needs
// no lock).
class PieceSearcher {
 public:
  virtual ~PieceSearcher() = default;
  // Before the piece's first block; false leaves the piece unsearched.
  virtual bool begin(std::size_t /*piece*/, const file_model::split_parts::LineRange& /*lines*/) { return true; }
  // One block of the piece's whole lines; false ends the piece there.
  virtual std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) = 0;
  // After the piece's last block, or the block that ended it.
  virtual std::expected<void, std::string> end(std::size_t /*piece*/) { return {}; }
};

// A worker's searcher, made on that worker before its first piece.
using SearcherMaker = std::function<std::expected<std::unique_ptr<PieceSearcher>, std::string>(std::size_t worker)>;

struct PieceSearch {
  StreamPlan plan;
  // Pieces begun past the last one taken, at most (see `default_ahead`).
  std::size_t ahead = 1;
};

// The pieces [from, to) cut every `lines` lines counted from `from`, for one
// worker: a search whose state runs from one line to the next (a result cap,
// a window) takes them one after another. The plan reads `fd`; without
// one it only cuts the lines.
StreamPlan plan_in_order(util::UniqueFd fd, const file_model::line_index::LineIndex* index, std::uint64_t from,
                         std::uint64_t to, std::uint64_t lines);

// Searches every piece, take(piece) in file order as in `run_streamed`: the
// answer is the first error in file order (a read's, a maker's or a
// searcher's, as they give it), or nothing.
std::expected<void, std::string> search_pieces(const PieceSearch& search, const SearcherMaker& make,
                                               const PieceTake& take);

// The searcher of raw lines: the matcher finds each block's matching lines
// and the sink takes them with their terminators and line numbers (the
// piece's first line numbered from its place in the file). The sink is
// asked before each block whether to go on and told the bytes before it.
class ScanSearcher final : public PieceSearcher {
 public:
  // With `strip_utf8_mark`, line 0 loses a UTF-8 byte-order mark.
  ScanSearcher(LineMatcher& matcher, MatchSink& sink, bool strip_utf8_mark);
  bool begin(std::size_t piece, const file_model::split_parts::LineRange& lines) override;
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override;

 private:
  MatchSink& sink_;
  BlockScanner scanner_;
  bool strip_mark_;
  std::uint64_t scanned_ = 0;  // bytes of the piece before the next block
};

}  // namespace line_search
