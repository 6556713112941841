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
// larger ones are mapped alone. Every hook of the arena is the program's
// own: handing on to the heap's default hooks from a hook of ours deadlocked
// the heap on a free (it took a lock it already held).
#include <jemalloc/jemalloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "util/heap_chunks.hpp"

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,tcache_nslots_small_max:1024,lg_tcache_nslots_mul:2,retain:false";
}

namespace {

constexpr std::size_t kChunk = 32u << 20;
constexpr std::size_t kLargestCut = 4u << 20;
const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

void* map_fresh(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void unmap(void* at, std::size_t bytes) { munmap(at, bytes); }

util::HeapChunks& chunks() {
  static util::HeapChunks c(kChunk, kLargestCut, kPage, map_fresh, unmap);
  return c;
}

// Every hook of arena 0 is ours and calls nothing of the heap's: a new
// extent is cut from a chunk when it is one to cut and mapped alone
// otherwise; a freed one is unmapped; purged pages are advised away; extents
// split and merge freely, as plain anonymous mappings do.
void* map_aligned(std::size_t size, std::size_t alignment) {
  if (alignment <= kPage) return map_fresh(size);
  auto* p = static_cast<char*>(map_fresh(size + alignment));
  if (!p) return nullptr;
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  auto* at = reinterpret_cast<char*>((v + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
  if (at > p) unmap(p, static_cast<std::size_t>(at - p));
  if (const std::size_t after = alignment - static_cast<std::size_t>(at - p); after > 0) unmap(at + size, after);
  return at;
}

void* hook_alloc(extent_hooks_t*, void* new_addr, std::size_t size, std::size_t alignment, bool* zero, bool* commit,
                 unsigned) {
  if (new_addr != nullptr) return nullptr;  // no growing in place
  void* p = chunks().cut(size, alignment);
  if (!p) p = map_aligned(size, alignment);
  if (!p) return nullptr;
  *zero = true;
  *commit = true;
  return p;
}

bool hook_dalloc(extent_hooks_t*, void* addr, std::size_t size, bool, unsigned) {
  unmap(addr, size);
  return false;
}

void hook_destroy(extent_hooks_t*, void* addr, std::size_t size, bool, unsigned) { unmap(addr, size); }

bool hook_purge_lazy(extent_hooks_t*, void* addr, std::size_t, std::size_t offset, std::size_t length, unsigned) {
  return madvise(static_cast<char*>(addr) + offset, length, MADV_FREE) != 0;
}

bool hook_purge_forced(extent_hooks_t*, void* addr, std::size_t, std::size_t offset, std::size_t length, unsigned) {
  return madvise(static_cast<char*>(addr) + offset, length, MADV_DONTNEED) != 0;
}

bool hook_split(extent_hooks_t*, void*, std::size_t, std::size_t, std::size_t, bool, unsigned) { return false; }

bool hook_merge(extent_hooks_t*, void*, std::size_t, void*, std::size_t, bool, unsigned) { return false; }

extent_hooks_t heap_hooks = {hook_alloc,      hook_dalloc,       hook_destroy, nullptr,   nullptr,
                             hook_purge_lazy, hook_purge_forced, hook_split,   hook_merge};

// Installed before main: the extents mapped until then were mapped alone,
// and are given back as such.
const bool installed = [] {
  chunks();
  extent_hooks_t* mine = &heap_hooks;
  return mallctl("arena.0.extent_hooks", nullptr, nullptr, &mine, sizeof(mine)) == 0;
}();

}  // namespace
