// The lines of an indexed log file read in large blocks of whole lines by
// positioned reads, so that any number of readers can each read their own
// part of one file at once, and the text of a line as every reader of a
// log gives it: a UTF-16 file (told by its byte-order mark) as UTF-8, line
// end stripped, invalid bytes repaired. A UTF-8 byte-order mark stays the
// first character of line 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_model/line_index.hpp"
#include "file_model/text_encoding.hpp"

namespace file_model::line_blocks {

// Bytes of one block unless a single line is longer.
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Whole lines [first_line, first_line + lines) as the file holds them (a
// UTF-16 file's lines transcoded to UTF-8), each ending in "\n" but perhaps
// the file's last.
struct Block {
  std::string_view bytes;
  std::uint64_t first_line = 0;
  std::uint64_t lines = 0;
};

class LineBlocks {
 public:
  // Lines [from, to) of the file open as `fd` (not owned) with its index.
  LineBlocks(int fd, const line_index::LineIndex& index, std::uint64_t from, std::uint64_t to);

  // Reads lines [from, to) from now on, keeping the block storage.
  void restart(std::uint64_t from, std::uint64_t to);

  // The next block, or nothing at the end; the error is "Read error at
  // line {}: {}". A file that shrank ends early.
  std::expected<std::optional<Block>, std::string> next();

 private:
  int fd_;
  const line_index::LineIndex& index_;
  std::uint64_t next_line_, to_;
  text_encoding::Head head_;
  std::vector<char> buf_;
  std::string text_;  // a UTF-16 block as UTF-8
};

// The line (without its "\n") as its text: trailing "\r"s and "\n"s
// removed, invalid UTF-8 as U+FFFD (written to `scratch` only then).
std::string_view line_text(std::string_view raw, std::string& scratch);

// True when every line of the block is its own text: no "\r" anywhere and
// valid UTF-8 throughout.
bool clean(std::string_view bytes);

// Calls fn(line_number, raw line without its "\n") for each line of the block.
template <class Fn>
bool for_each_line(const Block& b, Fn&& fn) {
  const char* p = b.bytes.data();
  const char* end = p + b.bytes.size();
  for (std::uint64_t n = 0; n < b.lines && p < end; ++n) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl : end;
    if (!fn(b.first_line + n, std::string_view(p, static_cast<std::size_t>(stop - p)))) return false;
    p = nl ? nl + 1 : end;
  }
  return true;
}

}  // namespace file_model::line_blocks
