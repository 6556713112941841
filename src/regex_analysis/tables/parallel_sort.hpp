// Sorting many (key, position) pairs on all cores: pairs packed into one
// word each go through a parallel radix pass on their top bits and then
// bucket by bucket; pairs of a wider key are sorted in parts and merged.
#pragma once

#include <cstdint>
#include <vector>

namespace regex_analysis::tables {

#pragma pack(push, 4)
struct KeyPosition {
  std::uint64_t key = 0;
  std::uint32_t position = 0;
  bool operator<(const KeyPosition& o) const { return key != o.key ? key < o.key : position < o.position; }
};
#pragma pack(pop)

// Writes the positions of `pairs`, ascending by key and then by position,
// to `out[0, pairs.size())`; leaves `pairs` reordered.
void parallel_sort_positions(std::vector<KeyPosition>& pairs, std::uint64_t* out);

// The same for pairs packed into one word each, the key in the high and the
// position in the low 32 bits: 8 bytes a row instead of 12. Words are
// sorted whole, so equal keys keep their positions in ascending order
// whatever order they come in. `out` serves as the scratch room of the
// sort; `packed` is left in no particular order.
void parallel_sort_packed(std::vector<std::uint64_t>& packed, std::uint64_t* out);

}  // namespace regex_analysis::tables
