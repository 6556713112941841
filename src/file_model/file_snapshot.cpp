/*
 * Reduces an open file to its size and its opening bytes, and later holds the same kind of
 * descriptor up against them. Both take and change measure the size first and the head second.
 * Testing the size first lets a shrunken file be reported as truncated without reading its head.
 */
#include "file_model/file_snapshot.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "util/fd_io.hpp"
#include "util/os_error.hpp"

namespace file_model::file_snapshot {

namespace {

std::expected<std::uint64_t, std::string> size_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(util::os_error(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Up to `n` bytes from the file's start.
std::expected<std::string, std::string> head_of(int fd, std::size_t n) {
  std::string out(n, '\0');
  const ssize_t got = util::read_at(fd, out.data(), n, 0);
  if (got < 0) return std::unexpected(util::os_error(errno));
  out.resize(static_cast<std::size_t>(got));
  return out;
}

}  // namespace

std::expected<FileSnapshot, std::string> FileSnapshot::take(int fd) {
  auto size = size_of(fd);
  if (!size) return std::unexpected(size.error());
  // The size just read caps the request: a 100-byte file asks for 100 bytes, a 1 MiB file for
  // 4096.
  auto head = head_of(fd, static_cast<std::size_t>(std::min<std::uint64_t>(*size, kHeadBytes)));
  if (!head) return std::unexpected(head.error());
  FileSnapshot s;
  s.size_ = *size;
  s.head_ = std::move(*head);
  return s;
}

std::optional<std::string> FileSnapshot::change(int fd) const {
  auto now = size_of(fd);
  if (!now) return fmt::format("unreadable ({})", now.error());
  if (*now < size_) return fmt::format("truncated in place (was {} bytes, now {} bytes)", size_, *now);
  // Reads only as many bytes as the snapshot kept, so lines appended to a 100-byte file don't
  // count as a change.
  auto head = head_of(fd, head_.size());
  if (!head) return fmt::format("unreadable ({})", head.error());
  if (*head != head_) return fmt::format("rewritten in place (was {} bytes, now {} bytes)", size_, *now);
  return std::nullopt;
}

}  // namespace file_model::file_snapshot
