/*
 * Reads files in two ways. BufferedReader reads sequentially through its own buffer and moves the
 * descriptor's position, while read_lines turns a range of indexed lines into text through line
 * blocks. open_log supplies descriptors for logs.
 */
#include "file_model/file_reader.hpp"

#include "file_model/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "file_model/file_stat.hpp"
#include "file_model/line_blocks.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace file_model::file_reader {

using util::os_error;

// Memory from aligned_alloc must go back through free, not delete.
void BufferedReader::Free::operator()(char* p) const { std::free(p); }

// The buffer is page-aligned: the kernel copies into misaligned buffers
// several times slower.
BufferedReader::BufferedReader(int fd, std::size_t capacity)
    : fd_(fd), buf_(static_cast<char*>(std::aligned_alloc(4096, (capacity + 4095) / 4096 * 4096))), cap_(capacity) {
  // The allocation is rounded up to whole pages, as 5,000 to 8,192 bytes, but cap_ keeps the
  // capacity asked for.
  if (!buf_) throw std::bad_alloc();
}

// Overwrites the buffer from its start, so it may be called only when no unread bytes are left. An
// answer of 0 means the end of the file.
std::expected<std::size_t, std::string> BufferedReader::fill() {
  for (;;) {
    ssize_t n = ::read(fd_.get(), buf_.get(), cap_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return len_;
  }
}

// On failure `dst` may be partly filled and the bytes taken stay consumed. With 100 bytes buffered
// and the default capacity, a read of 300,100 copies 100 and reads 300,000 directly.
std::expected<void, std::string> BufferedReader::read_exact(void* dst, std::size_t n) {
  char* d = static_cast<char*>(dst);
  std::size_t have = std::min(n, len_ - pos_);
  std::memcpy(d, buf_.get() + pos_, have);
  pos_ += have;
  d += have;
  n -= have;
  if (n == 0) return {};
  if (n >= cap_) {
    // Large reads go straight into the destination.
    while (n > 0) {
      // One call asks for at most 1 GiB; the loop also continues after short reads.
      ssize_t r = ::read(fd_.get(), d, std::min<std::size_t>(n, 1u << 30));
      if (r < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(os_error(errno));
      }
      if (r == 0) return std::unexpected(std::string("failed to fill whole buffer"));
      d += r;
      n -= static_cast<std::size_t>(r);
    }
    return {};
  }
  while (n > 0) {
    auto got = fill();
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(std::string("failed to fill whole buffer"));
    std::size_t k = std::min(n, len_);
    std::memcpy(d, buf_.get(), k);
    pos_ = k;
    d += k;
    n -= k;
  }
  return {};
}

std::size_t BufferedReader::take_buffered(void* dst, std::size_t n) {
  std::size_t have = std::min(n, len_ - pos_);
  std::memcpy(dst, buf_.get() + pos_, have);
  pos_ += have;
  return have;
}

std::expected<std::uint64_t, std::string> BufferedReader::position() const {
  off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
  if (at < 0) return std::unexpected(os_error(errno));
  // The descriptor is ahead of the reader by the unread bytes: after a fill of 262,144 with 100
  // taken, 262,144 - 262,044 gives 100.
  return static_cast<std::uint64_t>(at) - (len_ - pos_);
}

std::expected<util::UniqueFd, std::string> open_log(const std::filesystem::path& path) {
  auto fd = regular_file::open_regular(path);
  if (!fd) return std::unexpected(fmt::format("Failed to open file: {}", regular_file::open_error(fd.error())));
  return std::move(*fd);
}

std::expected<std::vector<file_model::line_descriptor::LineDescriptor>, std::string> read_lines(
    int fd, const file_model::line_index::LineIndex& index, std::uint64_t start, std::uint64_t end) {
  std::vector<file_model::line_descriptor::LineDescriptor> out;
  std::uint64_t stop = std::min<std::uint64_t>(end, index.size());
  // Guards the reserve below, whose unsigned difference would wrap for a start past the end.
  if (stop <= start) return out;
  out.reserve(stop - start);
  // The lines as every reader of the file sees them: through its line blocks.
  line_blocks::LineBlocks blocks(fd, index, start, stop);
  std::string scratch;
  for (;;) {
    auto b = blocks.next();
    if (!b) return std::unexpected(b.error());
    if (!*b) break;  // the end, or the file ended early (it shrank)
    line_blocks::for_each_line(**b, [&](std::uint64_t n, std::string_view raw) {
      // The text is copied at once, because scratch is used again for the next line.
      out.push_back({std::string(line_blocks::line_text(raw, scratch)), n});
      return true;
    });
  }
  return out;
}

}  // namespace file_model::file_reader
