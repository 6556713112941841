#include "file_model/parallel_scan.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "file_model/packed_storage.hpp"
#include "file_model/split_parts.hpp"
#include "util/os_error.hpp"

namespace file_model::parallel_scan {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
constexpr std::size_t kEntry = line_index::LineIndex::kEntryBytes;

std::uint32_t clamp32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v); }

void put(packed_storage::PackedStorage& s, std::uint64_t offset, std::uint32_t length) {
  unsigned char rec[kEntry];
  std::memcpy(rec, &offset, 8);
  std::memcpy(rec + 8, &length, 4);
  s.append(rec, kEntry);
}

// What one part [from, to) of the file holds: the entries of the lines that
// start after its first line feed (the line that ends there began in an
// earlier part, and is entered when the parts are joined).
struct Part {
  std::uint64_t from = 0, to = 0;
  packed_storage::PackedStorage entries;
  std::uint64_t lines = 0;
  std::optional<std::uint64_t> first_nl;  // offset of the part's first line feed
  bool first_cr = false;                  // a "\r" right before it
  std::uint64_t next_start = 0;           // where the line after the part's last line feed starts
  std::uint32_t max = 0;
  int error = 0;
};

void scan_part(int fd, Part& part, std::atomic<std::uint64_t>& bytes_done, std::atomic<std::uint64_t>& lines_done,
               const std::function<void()>& tick) {
  std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  if (!block) throw std::bad_alloc();
  char prev = '\0';  // the byte before the current block
  if (part.from > 0 && ::pread(fd, &prev, 1, static_cast<off_t>(part.from - 1)) != 1) prev = '\0';
  std::uint64_t at = part.from, line_start = 0;
  while (at < part.to) {
    const std::uint64_t lines_before = part.lines;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, part.to - at));
    ssize_t n = ::pread(fd, block.get(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      part.error = errno;
      return;
    }
    if (n == 0) break;  // the file shrank
    const char* base = block.get();
    const char* end = base + n;
    for (const char* p = base; p < end;) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) break;
      const std::uint64_t off = at + static_cast<std::uint64_t>(nl - base);
      const bool cr = nl > base ? nl[-1] == '\r' : prev == '\r';
      if (!part.first_nl) {
        part.first_nl = off;
        part.first_cr = cr;
      } else {
        std::uint64_t len = off - line_start;
        if (len > 0 && cr) --len;
        const std::uint32_t l = clamp32(len);
        put(part.entries, line_start, l);
        part.max = std::max(part.max, l);
        ++part.lines;
      }
      line_start = off + 1;
      p = nl + 1;
    }
    prev = end[-1];
    at += static_cast<std::uint64_t>(n);
    bytes_done += static_cast<std::uint64_t>(n);
    lines_done += part.lines - lines_before;
    if (tick) tick();
  }
  part.next_start = line_start;
}

}  // namespace

bool worth_splitting(std::uint64_t size) {
  return split_parts::thread_count() > 1 && size >= 2 * split_parts::min_part_bytes();
}

std::expected<line_index::LineIndex, std::string> scan_parts(int fd, std::uint64_t size,
                                                             const line_scan::ProgressFn& progress) {
  const std::size_t n = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(split_parts::thread_count(),
                                                         size / std::max<std::uint64_t>(split_parts::min_part_bytes(), 1))));
  std::vector<Part> parts(n);
  for (std::size_t i = 0; i < n; ++i) {
    parts[i].from = size / n * i;
    parts[i].to = i + 1 == n ? size : size / n * (i + 1);
  }
  std::atomic<std::uint64_t> bytes_done{0}, lines_done{0};
  auto last_event = std::chrono::steady_clock::now();
  // Progress comes from the caller's thread only, while it scans its part.
  const std::function<void()> tick = [&] {
    auto now = std::chrono::steady_clock::now();
    if (!progress || now - last_event < kProgressEvery) return;
    last_event = now;
    progress({bytes_done.load(), size, lines_done.load(), 0});
  };
  split_parts::run_parts(
      n, [&](std::size_t i) { scan_part(fd, parts[i], bytes_done, lines_done, i == 0 ? tick : nullptr); },
      [](std::size_t) {});

  // Joined in order: each part's first line feed ends the line that began
  // after the previous part's last one.
  packed_storage::PackedStorage entries;
  std::size_t total = 0;
  for (const auto& p : parts) total += p.entries.size() + kEntry;
  entries.reserve(total + kEntry);
  std::uint64_t line_start = 0, count = 0;
  std::uint32_t max = 0;
  for (auto& p : parts) {
    if (p.error)
      return std::unexpected(fmt::format("Read error at line {}: {}", count, util::os_error(p.error)));
    if (!p.first_nl) continue;
    std::uint64_t len = *p.first_nl - line_start;
    if (len > 0 && p.first_cr) --len;
    put(entries, line_start, clamp32(len));
    max = std::max({max, clamp32(len), p.max});
    entries.append(p.entries.data(), p.entries.size());
    count += 1 + p.lines;
    line_start = p.next_start;
    p.entries = packed_storage::PackedStorage();
  }
  if (size > line_start) {
    // A last line without a line feed; a lone CR at its end is left out.
    std::uint64_t len = size - line_start;
    char last = '\0';
    if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 && last == '\r') --len;
    put(entries, line_start, clamp32(len));
    max = std::max(max, clamp32(len));
    ++count;
    line_start = size;
  }
  if (progress) progress({line_start, size, count, max});
  entries.shrink_to_fit();
  return line_index::LineIndex::from_storage(std::move(entries), max);
}

}  // namespace file_model::parallel_scan
