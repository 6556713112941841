// The answers of the parts of a split search joined in file order, moved
// once into storage of their total size (growing the joined list part
// after part would move every earlier answer again).
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace line_search {

// Moves out the first `count` parts (all by default), which are left empty.
template <class T>
std::vector<T> join_parts(std::vector<std::vector<T>>& parts, std::size_t count = static_cast<std::size_t>(-1)) {
  if (count > parts.size()) count = parts.size();
  if (count == 0) return {};
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += parts[i].size();
  std::vector<T> out = std::move(parts[0]);
  out.reserve(total);
  for (std::size_t i = 1; i < count; ++i) {
    out.insert(out.end(), std::make_move_iterator(parts[i].begin()), std::make_move_iterator(parts[i].end()));
    parts[i] = {};
  }
  return out;
}

}  // namespace line_search
