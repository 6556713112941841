#pragma once
// Address space for the heap's small extents, cut from larger mappings:
// the heap unmaps what it gives back, so without a store of its own it maps
// every new extent by itself, often a single page, and threads that fault
// in their pages then queue behind each mapping. Extents are cut here in
// order from a chunk mapped at once; the unused rest of a chunk is unmapped
// when the next is mapped, so no more address space is held than the
// extents in use and one chunk's rest. Each extent cut from a chunk may be
// unmapped on its own later, as one mapped alone may.
#include <cstddef>
#include <mutex>

namespace util {

class HeapChunks {
 public:
  // Maps `bytes` of fresh zeroed memory (nullptr on failure), and unmaps.
  using MapFn = void* (*)(std::size_t bytes);
  using UnmapFn = void (*)(void* at, std::size_t bytes);

  // `chunk` bytes a mapping; extents up to `largest` bytes are cut from
  // chunks (`page` must divide both).
  HeapChunks(std::size_t chunk, std::size_t largest, std::size_t page, MapFn map, UnmapFn unmap)
      : chunk_(chunk), largest_(largest), page_(page), map_(map), unmap_(unmap) {}

  // An extent of `bytes` (a multiple of the page) aligned to `alignment`
  // (a power of two), or nullptr when it is not one to cut from a chunk
  // (too large, too strictly aligned) or no chunk could be mapped: the
  // caller then maps it alone.
  void* cut(std::size_t bytes, std::size_t alignment);

 private:
  const std::size_t chunk_, largest_, page_;
  const MapFn map_;
  const UnmapFn unmap_;
  std::mutex mu_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace util
