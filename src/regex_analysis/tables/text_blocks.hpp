// A long text built piece by piece without ever being held twice: pieces go
// into a working buffer that moves into page-mapped blocks as it fills, and
// the blocks are joined once, on all cores, into a string of the exact
// length, each block unmapped as soon as it is copied. Texts built apart
// (on other threads) join one another's blocks without a copy. A text that
// is wanted only as the body of a JSON string is escaped onto its string
// from the buffer instead, while the buffer is still in the cache.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace regex_analysis::tables {

class TextBlocks {
 public:
  static constexpr std::size_t kBlock = std::size_t{4} << 20;

  explicit TextBlocks(std::size_t block = kBlock) : block_(block) {}
  // Keeps nothing: the buffer, each time it fills and at `end_escaped`, is
  // escaped onto the end of `escaped` and emptied. Its writer fills it only
  // between whole pieces that escape apart (rows that start at a line
  // break), so that the escapes of the pieces are the escape of the whole.
  TextBlocks(std::size_t block, std::string& escaped) : block_(block), escaped_(&escaped) {
    buffer_.reserve(block + block / 4);
  }
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;
  ~TextBlocks();

  // Where the next pieces are appended; call `flush_if_full` after a few.
  std::string& buffer() { return buffer_; }
  void flush_if_full() {
    if (buffer_.size() >= block_) flush();
  }
  std::size_t size() const { return stored_ + buffer_.size(); }

  // Moves `part`'s text to the end of this one, leaving `part` empty.
  void append(TextBlocks&& part);

  // The whole text, leaving this empty.
  std::string take();

  // Escapes what the buffer holds onto the escaped text.
  void end_escaped() { flush(); }
  // The escaped text, for a writer that escapes its pieces itself and
  // appends them there straight, the buffer left empty; null when the text
  // is kept instead.
  std::string* escaped_text() { return buffer_.empty() ? escaped_ : nullptr; }

 private:
  struct Block {
    char* data;
    std::size_t size;
  };
  void flush();
  static void release(Block& b);

  std::size_t block_;
  std::string* escaped_ = nullptr;
  std::vector<Block> blocks_;
  std::size_t stored_ = 0;
  std::string buffer_;
};

}  // namespace regex_analysis::tables
