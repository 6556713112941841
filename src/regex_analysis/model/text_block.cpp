/*
 * Owns one malloc buffer whose pointer, size and capacity change hands together on a move. The
 * buffer comes from malloc rather than new so that trim can shrink it with realloc.
 */
#include "regex_analysis/model/text_block.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace regex_analysis::model {

namespace {
char* allocate(std::size_t bytes) {
  // An empty block owns no heap memory: its pointer is null, which free accepts.
  if (bytes == 0) return nullptr;
  auto* p = static_cast<char*>(std::malloc(bytes));
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

TextBlock::TextBlock(std::size_t room) : data_(allocate(room)), capacity_(room) {}

TextBlock::TextBlock(const TextBlock& other)
    : data_(allocate(other.size_)), size_(other.size_), capacity_(other.size_) {
  if (size_ > 0) std::memcpy(data_, other.data_, size_);
}

TextBlock& TextBlock::operator=(const TextBlock& other) {
  // The copy is made in full before it is moved in, so a failed allocation leaves this block
  // unchanged.
  if (this != &other) *this = TextBlock(other);
  return *this;
}

TextBlock::TextBlock(TextBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBlock& TextBlock::operator=(TextBlock&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

TextBlock::~TextBlock() { std::free(data_); }

void TextBlock::append(std::string_view text) {
  // data_ can be null here, and memcpy must not be given a null pointer even for zero bytes.
  if (text.empty()) return;
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void TextBlock::trim() {
  if (size_ == capacity_) return;
  if (size_ == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  // A shrink keeps the bytes; the heap mostly keeps them in place.
  if (auto* p = static_cast<char*>(std::realloc(data_, size_))) {
    // When realloc fails, the old buffer stays valid and is kept with its full capacity.
    data_ = p;
    capacity_ = size_;
  }
}

}  // namespace regex_analysis::model
