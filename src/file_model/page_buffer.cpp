/*
 * Cuts a requested line range to the lines the window holds and copies them.
 */
#include "file_model/page_buffer.hpp"

namespace file_model::page_buffer {

std::vector<file_model::line_descriptor::LineDescriptor> PageBuffer::get_lines(std::uint64_t start,
                                                                           std::uint64_t end) const {
  // Floored at 0 because unsigned subtraction would wrap: with start_line 100, [90, 120) becomes
  // [0, 20).
  std::uint64_t lo = start > start_line ? start - start_line : 0;
  std::uint64_t hi = end > start_line ? end - start_line : 0;
  if (hi > lines.size()) hi = lines.size();
  if (lo >= lines.size() || hi <= lo) return {};
  return {lines.begin() + static_cast<std::ptrdiff_t>(lo), lines.begin() + static_cast<std::ptrdiff_t>(hi)};
}

}  // namespace file_model::page_buffer
