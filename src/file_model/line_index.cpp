/*
 * Builds indexes either by pushing pairs through the Builder or by adopting a packed block
 * unchanged.
 */
#include "file_model/line_index.hpp"

namespace file_model::line_index {

LineIndex LineIndex::from_packed(std::span<const std::pair<std::uint64_t, std::uint32_t>> pairs,
                                 std::uint32_t max_line_length) {
  Builder b;
  for (const auto& [off, len] : pairs) b.push(off, len);
  LineIndex idx = std::move(b).finish();
  // Overrides the maximum that push collected, so the caller's figure stands even when no pair has
  // that length.
  idx.max_line_length_ = max_line_length;
  return idx;
}

LineIndex LineIndex::from_storage(file_model::packed_storage::PackedStorage entries,
                                  std::uint32_t max_line_length) {
  LineIndex idx;
  idx.entries_ = std::move(entries);
  idx.max_line_length_ = max_line_length;
  return idx;
}

LineIndex LineIndex::Builder::finish() && {
  // Growth by doubling can leave spare pages, given back here.
  entries_.shrink_to_fit();
  LineIndex idx;
  idx.entries_ = std::move(entries_);
  idx.max_line_length_ = max_;
  return idx;
}

}  // namespace file_model::line_index
