// A private reader of one open source's lines for a long read (a whole-file
// search, a large copy) done outside the open-file registry's lock: it shares
// the source's immutable parts and opens its own file handle, so any number
// of them read one source beside the source's own buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_model/line_descriptor.hpp"
#include "file_model/line_index.hpp"

namespace file_model::source_reader {

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  virtual std::uint64_t line_count() const = 0;
  // Lines of [start, end), as the source's `read_lines_direct` answers them.
  virtual std::expected<std::vector<line_descriptor::LineDescriptor>, std::string> read_lines(std::uint64_t start,
                                                                                             std::uint64_t end) = 0;
  // A source read from a file on disk: the file and its line index, for
  // searches that read it in blocks of lines; nothing for other sources.
  virtual std::optional<std::filesystem::path> file_on_disk() const { return std::nullopt; }
  virtual const line_index::LineIndex* file_line_index() const { return nullptr; }
};

}  // namespace file_model::source_reader
