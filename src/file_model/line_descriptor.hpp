// One line as the text buffers answer it: its text (UTF-8, without its line
// terminator) and its 0-based line number.
#pragma once

#include <cstdint>
#include <string>

namespace file_model::line_descriptor {

struct LineDescriptor {
  std::string text;
  std::uint64_t line_number = 0;

  bool operator==(const LineDescriptor&) const = default;
};

}  // namespace file_model::line_descriptor
