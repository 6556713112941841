/*
 * Owns one anonymous mapping, whose capacity_ is in whole pages while size_ counts the bytes in
 * use. Every change of capacity goes through remap, which may move the block, so pointers from
 * data() do not outlive it.
 */
#include "file_model/packed_storage.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace file_model::packed_storage {

namespace {
std::size_t page_round(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}
}  // namespace

PackedStorage::~PackedStorage() {
  if (data_) ::munmap(data_, capacity_);
}

PackedStorage::PackedStorage(PackedStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackedStorage& PackedStorage::operator=(PackedStorage&& other) noexcept {
  // Without this check a self-move would unmap the block and go on pointing to it.
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void PackedStorage::remap(std::size_t new_capacity) {
  new_capacity = page_round(new_capacity);
  // Also catches zero bytes on an empty object, a length mmap would refuse.
  if (new_capacity == capacity_) return;
  void* p;
  if (!data_) {
    p = ::mmap(nullptr, new_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else if (new_capacity == 0) {
    ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  } else {
    p = ::mremap(data_, capacity_, new_capacity, MREMAP_MAYMOVE);
  }
  // Thrown before the members change, so a failed growth leaves the old block usable.
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Large pages: a big index then costs a few faults instead of one per 4 KiB.
  if (new_capacity >= (2u << 20)) ::madvise(p, new_capacity, MADV_HUGEPAGE);
  data_ = static_cast<std::byte*>(p);
  capacity_ = new_capacity;
}

void PackedStorage::grow(std::size_t need) {
  // Starts at 1 MiB and doubles: a need of 3 MiB maps 4 MiB.
  std::size_t cap = capacity_ ? capacity_ : 1 << 20;
  while (cap < need) cap *= 2;
  remap(cap);
}

void PackedStorage::reserve(std::size_t bytes) {
  if (bytes > capacity_) remap(bytes);
}

void PackedStorage::resize_uninitialized(std::size_t bytes) {
  if (bytes > capacity_) remap(bytes);
  // A smaller size keeps the mapping; only shrink_to_fit gives pages back.
  size_ = bytes;
}

void PackedStorage::shrink_to_fit() {
  // With size 0 this drops the mapping entirely.
  if (data_) remap(size_);
}

}  // namespace file_model::packed_storage
