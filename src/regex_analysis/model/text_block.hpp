// A block of a text arena: bytes appended at its end within the room it was
// made with, never moved while it lives, and the room it will not use given
// back to the heap once its store takes no more (`trim`), so that a large
// block costs only what it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace regex_analysis::model {

class TextBlock {
 public:
  TextBlock() = default;
  explicit TextBlock(std::size_t room);
  // A copy holds the same bytes, with no room past them.
  TextBlock(const TextBlock& other);
  TextBlock& operator=(const TextBlock& other);
  TextBlock(TextBlock&& other) noexcept;
  TextBlock& operator=(TextBlock&& other) noexcept;
  ~TextBlock();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t room() const { return capacity_ - size_; }
  // Appends `text`, which fits in `room()`.
  void append(std::string_view text);
  std::string_view view() const { return {data_, size_}; }
  // Gives the unused room back; later appends find none.
  void trim();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace regex_analysis::model
