/*
 * Extents are cut by moving `next_` towards `end_` under the mutex; when the rest is too small, a
 * new chunk replaces it.
 */
#include "util/heap_chunks.hpp"

#include <cstdint>

namespace util {

namespace {

// Needs a power of two, since the mask clears the low bits: 0x3000 aligned to 0x2000 becomes
// 0x4000.
char* align_up(char* p, std::size_t alignment) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>((v + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
}

}  // namespace

void* HeapChunks::cut(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0 || bytes > largest_ || alignment > largest_ || bytes % page_ != 0) return nullptr;
  if (alignment < page_) alignment = page_;
  std::lock_guard lock(mu_);
  char* at = next_ ? align_up(next_, alignment) : nullptr;
  if (!at || at > end_ || static_cast<std::size_t>(end_ - at) < bytes) {
    auto* fresh = static_cast<char*>(map_(chunk_));
    if (!fresh) return nullptr;
    // The old rest goes back only once the new chunk is mapped, so a failed mapping leaves it
    // usable for smaller extents.
    if (next_ && end_ > next_) unmap_(next_, static_cast<std::size_t>(end_ - next_));
    next_ = fresh;
    end_ = fresh + chunk_;
    at = align_up(next_, alignment);
    if (static_cast<std::size_t>(end_ - at) < bytes) return nullptr;  // not reached: alignment <= largest
  }
  // The gap an alignment leaves is never handed out: it goes back at once.
  if (at > next_) unmap_(next_, static_cast<std::size_t>(at - next_));
  next_ = at + bytes;
  return at;
}

}  // namespace util
