// The block array behind a node's row records: values keep their place
// across block borders whichever way they were appended, cutting back
// drops whole blocks, and the room held stays within one block of use.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "regex_analysis/model/block_vector.hpp"

using regex_analysis::model::BlockVector;

namespace {
using Small = BlockVector<std::uint32_t, 64>;  // 16 values a block
}  // namespace

TEST(BlockVector, ValuesKeepTheirPlaceAcrossBlocks) {
  // One at a time, runs that end exactly on a border, and runs that span
  // several blocks.
  for (std::size_t run : {1u, 16u, 5u, 37u}) {
    Small v;
    std::vector<std::uint32_t> want(100);
    std::iota(want.begin(), want.end(), 7u);
    for (std::size_t at = 0; at < want.size(); at += run) {
      const std::size_t n = std::min(run, want.size() - at);
      if (n == 1) v.push_back(want[at]);
      else v.append(want.data() + at, n);
    }
    ASSERT_EQ(v.size(), want.size()) << run;
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(v[i], want[i]) << run << " at " << i;
  }
}

TEST(BlockVector, CuttingBackAndGrowingAgain) {
  Small v;
  for (std::uint32_t i = 0; i < 50; ++i) v.push_back(i);
  for (std::size_t keep : {49u, 32u, 17u, 16u, 3u, 0u}) {
    v.truncate(keep);
    ASSERT_EQ(v.size(), keep);
    for (std::size_t i = 0; i < keep; ++i) ASSERT_EQ(v[i], i);
  }
  for (std::uint32_t i = 0; i < 40; ++i) v.push_back(i * 2);
  ASSERT_EQ(v.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(v[i], i * 2);
}

TEST(BlockVector, HoldsAtMostOneBlockMoreThanItUses) {
  BlockVector<std::uint64_t, 4096> v;  // 512 values a block
  for (std::uint64_t i = 0; i < 512 * 20 + 3; ++i) v.push_back(i);
  const std::size_t used = v.size() * sizeof(std::uint64_t);
  EXPECT_GE(v.capacity_bytes(), used);
  EXPECT_LE(v.capacity_bytes(), used + 4096 + 64 * sizeof(void*) * 3);
}
