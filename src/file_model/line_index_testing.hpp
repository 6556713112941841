// For tests only: every entry of a line index as a list, to compare two
// indexes or an index with the entries expected.
#pragma once

#include <vector>

#include "file_model/line_index.hpp"

namespace file_model::line_index {

inline std::vector<LineIndexEntry> line_entries(const LineIndex& index) {
  std::vector<LineIndexEntry> out;
  out.reserve(index.size());
  for (std::uint64_t i = 0; i < index.size(); ++i) out.push_back(index.entry(i));
  return out;
}

}  // namespace file_model::line_index
