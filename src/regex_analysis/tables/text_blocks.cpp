#include "regex_analysis/tables/text_blocks.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "file_model/split_parts.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "util/json_string.hpp"

namespace regex_analysis::tables {

// The blocks are mapped directly rather than taken from the heap, so that
// each one is given back to the system the moment it is unmapped, whatever
// the allocator's thresholds.
void TextBlocks::flush() {
  if (buffer_.empty()) return;
  if (escaped_) {
    util::json::append_escaped(*escaped_, buffer_);
    buffer_.clear();
    return;
  }
  void* at = mmap(nullptr, buffer_.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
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

void TextBlocks::append(TextBlocks&& part) {
  if (part.blocks_.empty() && buffer_.size() + part.buffer_.size() < block_) {
    buffer_ += part.buffer_;
  } else {
    flush();
    part.flush();
    blocks_.insert(blocks_.end(), part.blocks_.begin(), part.blocks_.end());
    stored_ += part.stored_;
  }
  part.blocks_.clear();
  part.stored_ = 0;
  part.buffer_.clear();
}

std::string TextBlocks::take() {
  if (blocks_.empty()) return std::exchange(buffer_, std::string());
  // The string's pages are touched only as the blocks are copied in, by
  // the part threads one block after another, and each block goes as soon
  // as it is copied.
  std::vector<std::size_t> starts(blocks_.size());
  for (std::size_t b = 1; b < blocks_.size(); ++b) starts[b] = starts[b - 1] + blocks_[b - 1].size;
  std::string out;
  const std::size_t total = size();
  // (The size given back is `total`, not the room the callback is handed,
  // which this library version may round up.)
  out.resize_and_overwrite(total, [&](char* to, std::size_t) {
    std::atomic<std::size_t> next{0};
    run_row_parts(std::min(blocks_.size(), file_model::split_parts::thread_count()), [&](std::size_t) {
      for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks_.size();) {
        std::memcpy(to + starts[b], blocks_[b].data, blocks_[b].size);
        release(blocks_[b]);
      }
    });
    std::memcpy(to + stored_, buffer_.data(), buffer_.size());
    return total;
  });
  blocks_.clear();
  stored_ = 0;
  buffer_ = std::string();
  return out;
}

}  // namespace regex_analysis::tables
