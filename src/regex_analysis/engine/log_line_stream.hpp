// Reads a log's lines in order, chunk after chunk, past the viewer's page
// cache: a file buffer's lines are read with one sequential reader of large
// blocks (a seek only where a read does not continue the previous one), so
// every line is read from the disk once. Chunks reuse the caller's storage.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "file_model/buffer_trait.hpp"
#include "util/unique_fd.hpp"

namespace file_model::buffer_manager {
class BufferManager;
}

namespace regex_analysis::executor {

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
  // The same for a short range anywhere in the log: a file buffer's lines are
  // read with one positioned read of exactly their bytes.
  std::expected<void, std::string> read_window(std::uint64_t start, std::uint64_t end, Lines& out);

 private:
  std::expected<void, std::string> read_file(std::uint64_t start, std::uint64_t end, Lines& out);
  std::expected<bool, std::string> fill();
  std::expected<void, std::string> ensure_open();
  std::uint64_t file_size_ = 0;

  TextBuffer& buffer_;
  file_model::buffer_manager::BufferManager* file_ = nullptr;
  std::uint64_t line_count_;
  util::UniqueFd fd_;
  std::vector<char> block_;
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  std::uint64_t next_line_ = UINT64_MAX;
  std::string raw_;
};

}  // namespace regex_analysis::executor
