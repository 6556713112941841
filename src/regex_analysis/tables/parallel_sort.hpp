// Sorting many (key, position) pairs on all cores: each part sorted on its
// own thread, then the sorted parts merged pairwise, in parallel, until one
// run is left.
#pragma once

#include <cstdint>
#include <vector>

namespace regex_analysis::tables {

struct KeyPosition {
  std::uint64_t key = 0;
  std::uint64_t position = 0;
  bool operator<(const KeyPosition& o) const { return key != o.key ? key < o.key : position < o.position; }
};

// Ascending by key, then by position.
void parallel_sort(std::vector<KeyPosition>& pairs);

}  // namespace regex_analysis::tables
