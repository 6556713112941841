#include "file_model/line_scan.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>

#include <fmt/format.h>

#include "file_model/file_reader.hpp"
#include "file_model/file_stat.hpp"
#include "file_model/parallel_scan.hpp"
#include "file_model/regular_file.hpp"
#include "file_model/text_encoding.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace file_model::line_scan {

namespace {
constexpr std::size_t kBlock = file_reader::kReaderCapacity;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

std::uint32_t clamp32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }
}  // namespace

std::expected<file_model::line_index::LineIndex, std::string> scan_fd(int fd, std::uint64_t bytes_total,
                                                                  const ProgressFn& progress) {
  file_model::line_index::LineIndex::Builder builder;
  // Page-aligned: the kernel's copy into a misaligned buffer is several
  // times slower, and that copy is most of the scan's time.
  std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  if (!block) throw std::bad_alloc();
  std::uint64_t block_start = 0;  // file offset of block[0]
  std::uint64_t line_start = 0;   // file offset of the current line's first byte
  bool prev_cr = false;           // last byte of the previous block was '\r'
  auto last_event = std::chrono::steady_clock::now();

  auto report = [&] {
    if (progress)
      progress({line_start, bytes_total, builder.size(), builder.max_line_length()});
  };

  for (;;) {
    ssize_t n = ::read(fd, block.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("Read error at line {}: {}", builder.size(),
                                         util::os_error(errno)));
    }
    if (n == 0) break;
    const char* base = block.get();
    const char* end = base + n;
    const char* p = base;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) break;
      std::uint64_t nl_off = block_start + static_cast<std::uint64_t>(nl - base);
      std::uint64_t len = nl_off - line_start;
      if (len > 0) {
        bool cr = nl > base ? nl[-1] == '\r' : prev_cr;
        if (cr) --len;
      }
      builder.push(line_start, clamp32(len));
      line_start = nl_off + 1;
      p = nl + 1;
    }
    prev_cr = end[-1] == '\r';
    block_start += static_cast<std::uint64_t>(n);
    auto now = std::chrono::steady_clock::now();
    if (now - last_event >= kProgressEvery) {
      report();
      last_event = now;
    }
  }
  if (block_start > line_start) {
    // A last line without a line feed; a lone CR at its end is left out.
    std::uint64_t len = block_start - line_start;
    if (prev_cr) --len;
    builder.push(line_start, clamp32(len));
    line_start = block_start;
  }
  report();
  return std::move(builder).finish();
}

std::expected<file_model::line_index::LineIndex, std::string> scan_utf16(int fd, std::uint64_t bytes_total,
                                                                     bool little_endian,
                                                                     const ProgressFn& progress) {
  file_model::line_index::LineIndex::Builder builder;
  std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  if (!block) throw std::bad_alloc();
  constexpr std::uint64_t kMark = 2;
  std::uint64_t pos = kMark;         // file offset of block[0]
  std::uint64_t line_start = kMark;  // the current line's first byte
  bool prev_cr = false;              // the last whole unit was "\r"
  auto last_event = std::chrono::steady_clock::now();
  auto report = [&] {
    if (progress) progress({line_start, bytes_total, builder.size(), builder.max_line_length()});
  };
  const int hi = little_endian ? 1 : 0;  // the byte of a unit that is 0 for "\n" and "\r"
  for (;;) {
    // Whole blocks (an even count) but at the end, so units never straddle two.
    std::size_t n = 0;
    while (n < kBlock) {
      ssize_t r = ::pread(fd, block.get() + n, kBlock - n, static_cast<off_t>(pos + n));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return std::unexpected(fmt::format("Read error at line {}: {}", builder.size(), util::os_error(errno)));
      if (r == 0) break;
      n += static_cast<std::size_t>(r);
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(block.get());
    for (std::size_t i = 0; i + 2 <= n; i += 2) {
      const bool zero_hi = b[i + hi] == 0;
      const unsigned char lo = b[i + 1 - hi];
      if (zero_hi && lo == '\n') {
        const std::uint64_t at = pos + i;
        std::uint64_t len = at - line_start;
        if (prev_cr && len >= 2) len -= 2;
        builder.push(line_start, clamp32(len));
        line_start = at + 2;
      }
      prev_cr = zero_hi && lo == '\r';
    }
    if (n % 2) prev_cr = false;  // a final odd byte ends the last line
    pos += n;
    auto now = std::chrono::steady_clock::now();
    if (now - last_event >= kProgressEvery) {
      report();
      last_event = now;
    }
    if (n < kBlock) break;
  }
  if (pos > line_start) {
    std::uint64_t len = pos - line_start;
    if (prev_cr && len >= 2) len -= 2;
    builder.push(line_start, clamp32(len));
    line_start = pos;
  }
  report();
  return std::move(builder).finish();
}

std::expected<file_model::line_index::LineIndex, std::string> scan_file(const std::filesystem::path& path,
                                                                    const ProgressFn& progress,
                                                                    const util::atomic_fs::SystemCalls& calls) {
  auto opened = regular_file::open_regular(path, calls);
  if (!opened) return std::unexpected(fmt::format("Failed to open file: {}", regular_file::open_error(opened.error())));
  util::UniqueFd fd = std::move(*opened);
  std::uint64_t total = 0;
  if (auto st = file_stat::stat_fd(fd.get())) total = st->size;
  // A UTF-16 file has its lines where its "\n" units are; a large file of
  // either encoding is scanned on all cores.
  const auto encoding = text_encoding::of_file(fd.get()).encoding;
  if (parallel_scan::worth_splitting(total)) return parallel_scan::scan_parts(fd.get(), total, progress, encoding);
  if (encoding != text_encoding::Encoding::Utf8)
    return scan_utf16(fd.get(), total, encoding == text_encoding::Encoding::Utf16Le, progress);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return scan_fd(fd.get(), total, progress);
}

}  // namespace file_model::line_scan
