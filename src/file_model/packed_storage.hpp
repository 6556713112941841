// A growable byte array for very large, write-once tables (the line index).
// It lives in its own anonymous mapping that grows with mremap, so growing
// never copies and the memory held stays close to the bytes stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace file_model::packed_storage {

class PackedStorage {
 public:
  PackedStorage() = default;
  ~PackedStorage();
  PackedStorage(PackedStorage&& other) noexcept;
  PackedStorage& operator=(PackedStorage&& other) noexcept;
  PackedStorage(const PackedStorage&) = delete;
  PackedStorage& operator=(const PackedStorage&) = delete;

  // Makes room for at least `bytes` bytes in total (throws std::bad_alloc).
  void reserve(std::size_t bytes);
  // Sets the size; bytes past the old size are unspecified until written.
  void resize_uninitialized(std::size_t bytes);
  // Appends bytes, growing geometrically.
  void append(const void* data, std::size_t n) {
    if (n == 0) return;  // `data` may be null then, which memcpy must not get
    if (size_ + n > capacity_) grow(size_ + n);
    __builtin_memcpy(data_ + size_, data, n);
    size_ += n;
  }
  // Gives back the unused tail of the mapping (whole pages).
  void shrink_to_fit();

  std::byte* data() { return data_; }
  const std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::span<const std::byte> bytes() const { return {data_, size_}; }

 private:
  void grow(std::size_t need);
  void remap(std::size_t new_capacity);
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace file_model::packed_storage
