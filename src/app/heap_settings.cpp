// The heap allocator's start-up settings, linked into the program only when
// it is built with jemalloc, which reads them before the first allocation.
// One arena for every thread: a run's rows are made on many threads, and
// with an arena each, every arena would keep the address space of its own
// high-water mark, growing run after run; one arena reuses what the last run
// freed. With one arena its bin locks are the cost, so each thread's cache
// of small blocks is made deeper (up to 1024 of a size, four times the usual
// fill): a run's many small strings then come and go mostly off the locks.
// Pages given back are unmapped, not kept as reserved address space
// (retain:false): kept, the pieces that two runs at once leave behind are
// not reused whole and count against an address-space limit round after
// round (a run of the interface and an agent's run over two 1 M-line trees
// reached 4 GiB within ten rounds and failed 13 of 30; unmapped, they stay
// near 3 GiB and fail none, bench/concurrent_runs_bench.mjs).
// Unmapping alone, the heap maps each new extent by itself, mostly single
// pages (15,000 mappings in one search of a 1 GiB log), and threads that
// fault in their pages queue behind every mapping: the arena's extents up to
// 4 MiB are therefore cut from 32 MiB chunks (util/heap_chunks), and only
// larger ones are mapped alone.
#include <jemalloc/jemalloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "util/heap_chunks.hpp"

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,tcache_nslots_small_max:1024,lg_tcache_nslots_mul:2,retain:false";
}

namespace {

constexpr std::size_t kChunk = 32u << 20;
constexpr std::size_t kLargestCut = 4u << 20;

void* map_fresh(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void unmap(void* at, std::size_t bytes) { munmap(at, bytes); }

extent_hooks_t* heap_defaults = nullptr;
extent_hooks_t heap_hooks;

util::HeapChunks& chunks() {
  static util::HeapChunks c(kChunk, kLargestCut, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                        map_fresh, unmap);
  return c;
}

// A new extent for arena 0: cut from a chunk when it is one to cut, mapped
// alone by the heap's own hook otherwise (and for a given address).
void* chunked_alloc(extent_hooks_t*, void* new_addr, std::size_t size, std::size_t alignment, bool* zero,
                    bool* commit, unsigned arena_ind) {
  if (new_addr == nullptr) {
    if (void* p = chunks().cut(size, alignment)) {
      *zero = true;
      *commit = true;
      return p;
    }
  }
  return heap_defaults->alloc(heap_defaults, new_addr, size, alignment, zero, commit, arena_ind);
}

// Installed before main: the extents mapped until then were mapped alone,
// and are given back as such.
const bool installed = [] {
  chunks();
  size_t len = sizeof(heap_defaults);
  if (mallctl("arena.0.extent_hooks", &heap_defaults, &len, nullptr, 0) != 0 || heap_defaults == nullptr) return false;
  heap_hooks = *heap_defaults;
  heap_hooks.alloc = chunked_alloc;
  extent_hooks_t* mine = &heap_hooks;
  return mallctl("arena.0.extent_hooks", nullptr, nullptr, &mine, sizeof(mine)) == 0;
}();

}  // namespace
