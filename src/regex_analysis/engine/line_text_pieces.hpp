// A log's line texts searched in order on the one line searcher: lines
// [from, to) of a buffer cut into pieces of so many lines, read in blocks
// from an indexed file or else through the buffer, each line given as its
// text exactly as every reader of the log gives it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "file_model/buffer_trait.hpp"
#include "line_search/piece_search.hpp"

namespace regex_analysis::engine {

// A searcher of line texts, one after another in file order: from an
// indexed file's blocks, or from a piece's lines read through the buffer.
class TextSearcher : public line_search::PieceSearcher {
 public:
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) final;
  // False ends the piece there.
  std::expected<bool, std::string> lines(const file_model::buffer_trait::Lines& lines);

 protected:
  // Line n's text; false ends the piece there.
  virtual std::expected<bool, std::string> text(std::uint64_t n, std::string_view text) = 0;

 private:
  std::string scratch_;  // a repaired line
};

// Lines [from, min(to, line count)) of the buffer in pieces of `chunk` lines
// counted from `from`, all searched by `searcher` on the caller's thread,
// take(piece) after each as `search_pieces` calls it. An indexed file that
// cannot be opened fails with "Failed to open file: {}".
std::expected<void, std::string> search_lines_in_order(file_model::buffer_trait::TextBuffer& buffer,
                                                       std::uint64_t from, std::uint64_t to, std::uint64_t chunk,
                                                       TextSearcher& searcher, const line_search::PieceTake& take);

}  // namespace regex_analysis::engine
