// Positioned reads of a searched log for the rows that refer to its lines.
#include "regex_analysis/model/log_text.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "file_model/regular_file.hpp"
#include "util/path_display.hpp"

namespace regex_analysis::model {

// The snapshot is taken from the open descriptor, not from the path, so it describes the very file
// that later reads use even if the path is given to another file.
std::expected<std::shared_ptr<const LogText>, std::string> LogText::open(const std::filesystem::path& path) {
  auto fd = file_model::regular_file::open_regular(path);
  if (!fd) return std::unexpected(file_model::regular_file::open_error(fd.error()));
  auto snapshot = file_model::file_snapshot::FileSnapshot::take(fd->get());
  if (!snapshot) return std::unexpected(snapshot.error());
  return std::shared_ptr<const LogText>(
      new LogText(std::move(*fd), util::path_display::display(path), std::move(*snapshot)));
}

std::expected<void, std::string> LogText::check_unchanged() const {
  if (auto change = snapshot_.change(fd_.get()))
    return std::unexpected(fmt::format(
        "The log file {} was {} after the run: the rows that refer to its lines can no longer be read. Run the "
        "tree again to read it anew.",
        name_, *change));
  return {};
}

// Reads up to `length` bytes and leaves in `out` what was obtained: less at the end of the file or
// after an error, which callers see only by the size. pread does not move the descriptor's offset,
// and an interrupted call is simply repeated.
void LogText::read(std::uint64_t offset, std::size_t length, std::string& out) const {
  reads_.fetch_add(1, std::memory_order_relaxed);
  out.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd_.get(), out.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
}

bool LogText::starts_with_bom() const {
  std::string head;
  read(0, 3, head);
  // The cast matters where char is signed: 0xFF would read as -1 and match no mark.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) return true;
  return head.size() == 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF;
}

// The returned view points into the cursor's block and holds only until a later call refills it.
std::string_view LogCursor::bytes(const LogText& log, std::uint64_t offset, std::uint32_t length) {
  const std::uint64_t end = offset + length;
  if (log_ == &log && offset >= block_at_ && end <= block_at_ + block_.size()) {
    last_end_ = end;
    return std::string_view(block_).substr(static_cast<std::size_t>(offset - block_at_), length);
  }
  // A line that starts near where the last one ended is likely followed by
  // more such lines: read ahead. A far jump reads the line alone.
  const bool near = log_ == &log && last_end_ != UINT64_MAX && offset >= last_end_ && offset - last_end_ < kAhead;
  // These are set only after `near` is worked out from their old values. For example, after a line
  // ending at 1000, one at 1001 lies a single byte on and reads ahead if kAhead exceeds 1.
  log_ = &log;
  last_end_ = end;
  block_at_ = offset;
  log.read(offset, near ? std::max<std::size_t>(length, kAhead) : length, block_);
  return std::string_view(block_).substr(0, std::min<std::size_t>(length, block_.size()));
}

}  // namespace regex_analysis::model
