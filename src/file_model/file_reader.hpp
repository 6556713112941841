// Reading files of the file model: a buffered reader of 256 KiB over a file
// descriptor (for the index cache's sidecars), and the range read of a log's
// lines that the file buffer's pages and direct reads share (positioned
// reads through the file's line blocks, so no buffer of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "file_model/line_descriptor.hpp"
#include "file_model/line_index.hpp"
#include "util/unique_fd.hpp"

namespace file_model::file_reader {

inline constexpr std::size_t kReaderCapacity = 262'144;

class BufferedReader {
 public:
  explicit BufferedReader(int fd, std::size_t capacity = kReaderCapacity);
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  int fd() const { return fd_.get(); }
  // Reads exactly n bytes into `dst` (the buffer first, then the file).
  std::expected<void, std::string> read_exact(void* dst, std::size_t n);
  // Copies up to n bytes the buffer still holds; answers how many.
  std::size_t take_buffered(void* dst, std::size_t n);
  // The file position of the next byte the reader would answer.
  std::expected<std::uint64_t, std::string> position() const;

 private:
  std::expected<std::size_t, std::string> fill();
  util::UniqueFd fd_;
  struct Free {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, Free> buf_;
  std::size_t cap_, pos_ = 0, len_ = 0;
};

// Opens a log (a regular file only) for reading: "Failed to open file: {}"
// on failure.
std::expected<util::UniqueFd, std::string> open_log(const std::filesystem::path& path);

// Lines [start, min(end, line count)) of the file open as `fd`, read by its
// line blocks (positioned reads) and given by their one text rule. A file
// that ends early answers the lines read so far.
std::expected<std::vector<file_model::line_descriptor::LineDescriptor>, std::string> read_lines(
    int fd, const file_model::line_index::LineIndex& index, std::uint64_t start, std::uint64_t end);

}  // namespace file_model::file_reader
