// The heap's extents cut from chunks: every extent lies in a mapped chunk,
// aligned, apart from every other; the rest of a chunk and the gaps of an
// alignment go back; what is not to be cut, or cannot be, is left to the
// caller. Chunks come from a fake mapper over one buffer that records what
// is mapped and unmapped.
#include "util/heap_chunks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kChunk = 16 * kPage;
constexpr std::size_t kLargest = 4 * kPage;

// Page states of a fake address range: chunks are laid out one after the
// other, each one page past the last, so that no two are adjacent.
struct Fake {
  alignas(kPage) static inline unsigned char space[64 * kChunk];
  static inline std::size_t used = 0;
  static inline int maps = 0;
  static inline bool fail = false;
  static inline std::map<std::uintptr_t, bool> mapped;  // page address -> mapped

  static void reset() {
    used = kPage;
    maps = 0;
    fail = false;
    mapped.clear();
  }
  static void* map(std::size_t bytes) {
    if (fail || used + bytes > sizeof(space)) return nullptr;
    // A chunk that starts off a multiple of 4 pages, to make alignment matter.
    unsigned char* at = space + used;
    used += bytes + kPage;
    ++maps;
    for (std::size_t o = 0; o < bytes; o += kPage) mapped[reinterpret_cast<std::uintptr_t>(at + o)] = true;
    return at;
  }
  static void unmap(void* at, std::size_t bytes) {
    for (std::size_t o = 0; o < bytes; o += kPage) {
      auto& m = mapped[reinterpret_cast<std::uintptr_t>(static_cast<unsigned char*>(at) + o)];
      ASSERT_TRUE(m) << "unmapped a page that was not mapped";
      m = false;
    }
  }
  static std::size_t mapped_pages() {
    std::size_t n = 0;
    for (const auto& [page, on] : mapped) n += on;
    return n;
  }
};

TEST(HeapChunks, ExtentsAreAlignedDisjointAndInsideMappedChunks) {
  Fake::reset();
  util::HeapChunks chunks(kChunk, kLargest, kPage, Fake::map, Fake::unmap);
  struct Want {
    std::size_t bytes, alignment;
  };
  const std::vector<Want> wants = {{kPage, kPage},         {3 * kPage, kPage},     {kPage, 4 * kPage},
                                   {kLargest, kPage},      {2 * kPage, 2 * kPage}, {kLargest, kLargest},
                                   {kPage, 64},            {5 * kPage, kPage},     {kPage, kPage}};
  std::map<std::uintptr_t, std::size_t> taken;  // page -> extent
  std::size_t cut = 0, in_use = 0;
  for (int round = 0; round < 8; ++round) {
    for (const auto& w : wants) {
      auto* p = static_cast<unsigned char*>(chunks.cut(w.bytes, w.alignment));
      if (w.bytes > kLargest) {
        EXPECT_EQ(p, nullptr) << "an extent larger than the largest to cut is the caller's";
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % std::max(w.alignment, kPage), 0u);
      for (std::size_t o = 0; o < w.bytes; o += kPage) {
        const auto page = reinterpret_cast<std::uintptr_t>(p + o);
        EXPECT_TRUE(Fake::mapped[page]) << "extent page not mapped";
        EXPECT_TRUE(taken.emplace(page, cut).second) << "two extents share a page";
      }
      ++cut;
      in_use += w.bytes / kPage;
    }
  }
  // Every mapped page is in an extent but the current chunk's rest: the
  // rests of earlier chunks and the gaps of alignments went back.
  EXPECT_GT(Fake::maps, 1);
  EXPECT_GE(Fake::mapped_pages(), in_use);
  EXPECT_LT(Fake::mapped_pages(), in_use + kChunk / kPage);
  for (const auto& [page, on] : Fake::mapped)
    if (on && !taken.contains(page)) {
      // Only pages at the end of the last chunk are mapped and free.
      EXPECT_GT(page, taken.rbegin()->first);
    }
}

TEST(HeapChunks, LeavesToTheCallerWhatItCannotCut) {
  Fake::reset();
  util::HeapChunks chunks(kChunk, kLargest, kPage, Fake::map, Fake::unmap);
  EXPECT_EQ(chunks.cut(0, kPage), nullptr);
  EXPECT_EQ(chunks.cut(kPage + 1, kPage), nullptr) << "not a whole number of pages";
  EXPECT_EQ(chunks.cut(kPage, 2 * kLargest), nullptr) << "aligned more strictly than the largest cut";
  EXPECT_EQ(Fake::maps, 0);
  // No chunk can be mapped (an address-space limit): nothing is cut, and the
  // chunk in use is kept for what still fits in it.
  for (int i = 0; i < 3; ++i) ASSERT_NE(chunks.cut(kLargest, kPage), nullptr);
  EXPECT_EQ(Fake::maps, 1);
  Fake::fail = true;
  EXPECT_NE(chunks.cut(kPage, kPage), nullptr) << "fits the chunk in use";
  EXPECT_EQ(chunks.cut(kLargest, kPage), nullptr) << "needs a chunk that cannot be mapped";
  const auto pages = Fake::mapped_pages();
  Fake::fail = false;
  EXPECT_NE(chunks.cut(kLargest, kPage), nullptr);
  EXPECT_EQ(Fake::maps, 2);
  EXPECT_LE(Fake::mapped_pages(), pages + kChunk / kPage);
}

}  // namespace
