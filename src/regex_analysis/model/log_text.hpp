// A shared, read-only handle on the log file a run searched, through which
// stored rows that refer to their line (offset and length) read the text
// back, and a reading cursor that serves neighbouring lines from one read.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "file_model/file_snapshot.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::model {

class LogText {
 public:
  // Opens the file for reading; the error is the system's text.
  static std::expected<std::shared_ptr<const LogText>, std::string> open(const std::filesystem::path& path);

  // Reads up to `length` bytes at `offset` into `out` (replacing it); fewer
  // where the file has become shorter.
  void read(std::uint64_t offset, std::size_t length, std::string& out) const;

  // Whether the file starts with a UTF-8 or UTF-16 byte-order mark, which
  // some searches drop or transcode: their texts are then not the bytes.
  bool starts_with_bom() const;

  // Whether the file still holds the lines it held when it was opened (it
  // may have grown): a log truncated or rewritten in place since gives its
  // rows' texts short or other than they were. Readers of rows ask after
  // reading; the error names the change.
  std::expected<void, std::string> check_unchanged() const;

  // Reads of the file made so far: a road that compares it before and
  // after its work knows whether its answer holds texts of the file.
  std::uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

 private:
  LogText(util::UniqueFd fd, std::string name, file_model::file_snapshot::FileSnapshot snapshot)
      : fd_(std::move(fd)), name_(std::move(name)), snapshot_(std::move(snapshot)) {}
  util::UniqueFd fd_;
  std::string name_;  // the path as messages show it
  file_model::file_snapshot::FileSnapshot snapshot_;
  mutable std::atomic<std::uint64_t> reads_{0};
};

// Reads lines of one log for one thread. Lines that lie close behind one
// another are served from one larger read.
class LogCursor {
 public:
  // The raw bytes of [offset, offset + length); valid until the next call.
  std::string_view bytes(const LogText& log, std::uint64_t offset, std::uint32_t length);

 private:
  static constexpr std::size_t kAhead = 64 * 1024;
  std::string block_;
  std::uint64_t block_at_ = 0;
  std::uint64_t last_end_ = UINT64_MAX;  // end of the last line asked for
  const LogText* log_ = nullptr;
};

}  // namespace regex_analysis::model
