/*
 * Runs one text searcher over a range of a buffer's lines, piece by piece in file order. An
 * indexed file on disk goes to the line searcher, which hands over blocks; any other buffer is
 * read here one whole piece at a time. Both routes end in the searcher's `text`, one call per
 * line.
 */
#include "regex_analysis/engine/line_text_pieces.hpp"

#include <algorithm>
#include <memory>

#include "regex_analysis/engine/log_line_stream.hpp"

namespace regex_analysis::engine {

namespace {

// The caller's searcher lent to the line searcher, which owns the ones it
// makes.
class Lent final : public line_search::PieceSearcher {
 public:
  explicit Lent(line_search::PieceSearcher& to) : to_(to) {}
  bool begin(std::size_t i, const file_model::split_parts::LineRange& r) override { return to_.begin(i, r); }
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override { return to_.block(b); }
  std::expected<void, std::string> end(std::size_t i) override { return to_.end(i); }

 private:
  line_search::PieceSearcher& to_;
};

}  // namespace

std::expected<bool, std::string> TextSearcher::block(const file_model::line_blocks::Block& b) {
  std::expected<bool, std::string> go = true;
  // `go` outlives the walk so that the caller can tell a plain stop (false) from an error; either
  // one ends the block at that line.
  file_model::line_blocks::for_each_line(b, [&](std::uint64_t n, std::string_view raw) {
    go = text(n, file_model::line_blocks::line_text(raw, scratch_));
    return go && *go;
  });
  return go;
}

std::expected<bool, std::string> TextSearcher::lines(const file_model::buffer_trait::Lines& lines) {
  for (const auto& line : lines) {
    auto go = text(line.line_number, line.text);
    if (!go || !*go) return go;
  }
  return true;
}

std::expected<void, std::string> search_lines_in_order(file_model::buffer_trait::TextBuffer& buffer,
                                                       std::uint64_t from, std::uint64_t to, std::uint64_t chunk,
                                                       TextSearcher& searcher, const line_search::PieceTake& take) {
  to = std::min(to, buffer.metadata().line_count);
  if (from >= to) return {};
  const file_model::line_index::LineIndex* index = buffer.file_line_index();
  const auto path = index ? buffer.file_on_disk() : std::nullopt;
  const line_search::SearcherMaker lend =
      [&](std::size_t) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
    // Each wrapper refers to the same searcher, so what it gathers carries over from piece to
    // piece.
    return std::make_unique<Lent>(searcher);
  };
  if (path) {
    auto fd = line_search::open_searched_file(*path);
    if (!fd) return std::unexpected(fd.error());
    line_search::PieceSearch search{line_search::plan_in_order(std::move(*fd), index, from, to, chunk)};
    return line_search::search_pieces(search, lend, take);
  }
  // A buffer that is not an indexed file: each piece read whole after its
  // begin, on this thread.
  const auto pieces = line_search::plan_in_order({}, nullptr, from, to, chunk).pieces;
  LogLineStream stream(buffer);
  file_model::buffer_trait::Lines lines;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A piece that `begin` declines is neither read nor ended, but `take` still hears of it.
    if (searcher.begin(i, pieces[i])) {
      if (auto r = stream.read(pieces[i].from, pieces[i].to, lines); !r) return r;
      // Only an error leaves here: a false answer just cuts the piece short, and its `end` and
      // `take` still follow.
      if (auto go = searcher.lines(lines); !go) return std::unexpected(std::move(go.error()));
      if (auto e = searcher.end(i); !e) return e;
    }
    if (!take(i)) break;
  }
  return {};
}

}  // namespace regex_analysis::engine
