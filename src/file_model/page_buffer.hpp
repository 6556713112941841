// A window of consecutive decoded lines held by a file buffer: the current
// page or the page read ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "file_model/line_descriptor.hpp"

namespace file_model::page_buffer {

struct PageBuffer {
  std::vector<file_model::line_descriptor::LineDescriptor> lines;
  std::uint64_t start_line = 0;  // first line the window was loaded for
  std::uint64_t end_line = 0;    // line it was loaded up to (exclusive)

  // Copies of the page's lines that fall in [start, end).
  std::vector<file_model::line_descriptor::LineDescriptor> get_lines(std::uint64_t start,
                                                                 std::uint64_t end) const;
};

}  // namespace file_model::page_buffer
