#include "regex_analysis/tables/text_blocks.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace regex_analysis::tables {

// The blocks are mapped directly rather than taken from the heap, so that
// each one is given back to the system the moment it is unmapped, whatever
// the allocator's thresholds.
void TextBlocks::flush() {
  if (buffer_.empty()) return;
  void* at = mmap(nullptr, buffer_.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  std::memcpy(at, buffer_.data(), buffer_.size());
  blocks_.push_back({static_cast<char*>(at), buffer_.size()});
  stored_ += buffer_.size();
  buffer_.clear();
}

void TextBlocks::release(Block& b) {
  munmap(b.data, b.size);
  b.data = nullptr;
}

TextBlocks::~TextBlocks() {
  for (Block& b : blocks_)
    if (b.data) release(b);
}

std::string TextBlocks::take() {
  if (blocks_.empty()) return std::exchange(buffer_, std::string());
  std::string out;
  // The string's pages are touched only as the blocks are copied in, and
  // each block goes as soon as it is copied.
  out.reserve(size());
  for (Block& b : blocks_) {
    out.append(b.data, b.size);
    release(b);
  }
  out += buffer_;
  blocks_.clear();
  stored_ = 0;
  buffer_ = std::string();
  return out;
}

}  // namespace regex_analysis::tables
