// Reads a log's lines in order, chunk after chunk, past the viewer's page
// cache: a file buffer's lines are read in large blocks of whole lines by
// positioned reads (the file model's line blocks, which every search of a
// file goes through), so every line is read from the disk once. Chunks
// reuse the caller's storage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_model/buffer_trait.hpp"
#include "file_model/line_blocks.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::engine {

using file_model::buffer_trait::Lines;
using file_model::buffer_trait::TextBuffer;

class LogLineStream {
 public:
  explicit LogLineStream(TextBuffer& buffer);
  LogLineStream(const LogLineStream&) = delete;
  LogLineStream& operator=(const LogLineStream&) = delete;

  std::uint64_t line_count() const { return line_count_; }
  // Lines [start, min(end, line count)) into `out`, which is replaced; the
  // same lines the buffer's own reads give.
  std::expected<void, std::string> read(std::uint64_t start, std::uint64_t end, Lines& out);
  // Lines [from, to) read `chunk` lines at a time into `lines`, fn(lines)
  // after each read; a false from fn stops the walk (answer false).
  template <class Fn>
  std::expected<bool, std::string> each_chunk(std::uint64_t from, std::uint64_t to, std::uint64_t chunk, Lines& lines,
                                              Fn&& fn) {
    for (std::uint64_t s = from; s < to; s += chunk) {
      if (auto r = read(s, std::min(s + chunk, to), lines); !r) return std::unexpected(r.error());
      if (!fn(lines)) return false;
    }
    return true;
  }
  // The same for a short range anywhere in the log (a file buffer reads
  // only the bytes of those lines either way).
  std::expected<void, std::string> read_window(std::uint64_t start, std::uint64_t end, Lines& out);

 private:
  std::expected<void, std::string> read_file(std::uint64_t start, std::uint64_t end, Lines& out);

  TextBuffer& buffer_;
  std::optional<std::filesystem::path> path_;                // the file on disk, when it is indexed
  const file_model::line_index::LineIndex* index_ = nullptr;  // its lines
  std::uint64_t line_count_;
  util::UniqueFd fd_;
  std::optional<file_model::line_blocks::LineBlocks> blocks_;  // its block storage is reused
  std::string scratch_;
};

}  // namespace regex_analysis::engine
