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
#include "util/fd_io.hpp"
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

// How the file's line feeds look: a "\n" byte (UTF-8, line 0 at the start,
// a UTF-8 mark kept in it), or a "\n" unit of two bytes in either byte order
// on a unit border, line 0 starting after the UTF-16 mark. A "\r" unit right
// before a line feed, or at the very end, is no part of the line.
struct Units {
  std::uint64_t start = 0;  // where line 0 starts
  std::size_t width = 1;    // bytes of a code unit
  std::size_t low = 0;      // which byte of a unit holds "\n" or "\r"
  static Units of(text_encoding::Encoding e) {
    if (e == text_encoding::Encoding::Utf8) return {};
    return {2, 2, e == text_encoding::Encoding::Utf16Le ? 0u : 1u};
  }
  bool is_cr(const unsigned char* unit) const {
    return unit[low] == '\r' && (width == 1 || unit[1 - low] == 0);
  }
};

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

void scan_part(int fd, const Units& units, Part& part, std::atomic<std::uint64_t>& bytes_done,
               std::atomic<std::uint64_t>& lines_done, const std::function<void()>& tick) {
  std::unique_ptr<unsigned char, decltype(&std::free)> block(
      static_cast<unsigned char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  if (!block) throw std::bad_alloc();
  const std::size_t w = units.width;
  unsigned char prev[2] = {0, 0};  // the unit before the current block
  bool have_prev = part.from >= units.start + w &&
                   util::read_at(fd, reinterpret_cast<char*>(prev), w, part.from - w) == static_cast<ssize_t>(w);
  std::uint64_t at = part.from, line_start = 0;
  while (at < part.to) {
    const std::uint64_t lines_before = part.lines;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, part.to - at));
    const ssize_t got = util::read_at(fd, reinterpret_cast<char*>(block.get()), want, at);
    if (got < 0) {
      part.error = errno;
      return;
    }
    if (got == 0) break;  // the file shrank
    const std::size_t n = static_cast<std::size_t>(got);
    const unsigned char* base = block.get();
    for (std::size_t i = 0; i < n;) {
      const void* hit = std::memchr(base + i, '\n', n - i);
      if (!hit) break;
      const std::size_t nl = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - base);
      i = nl + 1;
      // Blocks start on unit borders, so a "\n" unit lies wholly in one.
      if (nl < units.low) continue;
      const std::size_t u = nl - units.low;
      if (w == 2 && ((at + u - units.start) % 2 != 0 || u + 2 > n || base[u + 1 - units.low] != 0)) continue;
      const std::uint64_t off = at + u;
      const bool cr = u >= w ? units.is_cr(base + u - w) : have_prev && units.is_cr(prev);
      if (!part.first_nl) {
        part.first_nl = off;
        part.first_cr = cr;
      } else {
        std::uint64_t len = off - line_start;
        if (len >= w && cr) len -= w;
        const std::uint32_t l = clamp32(len);
        put(part.entries, line_start, l);
        part.max = std::max(part.max, l);
        ++part.lines;
      }
      line_start = off + w;
    }
    if (n >= w) {
      std::memcpy(prev, base + n - w, w);
      have_prev = true;
    }
    at += n;
    bytes_done += n;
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
                                                             const line_scan::ProgressFn& progress,
                                                             text_encoding::Encoding encoding) {
  Units units = Units::of(encoding);
  units.start = std::min(units.start, size);
  const std::size_t n = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(split_parts::thread_count(),
                                                         size / std::max<std::uint64_t>(split_parts::min_part_bytes(), 1))));
  // Parts begin on unit borders; the last one takes a final odd byte.
  std::vector<Part> parts(n);
  const std::uint64_t unit_count = (size - units.start) / units.width;
  for (std::size_t i = 0; i < n; ++i) {
    parts[i].from = units.start + unit_count / n * i * units.width;
    parts[i].to = i + 1 == n ? size : units.start + unit_count / n * (i + 1) * units.width;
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
      n, [&](std::size_t i) { scan_part(fd, units, parts[i], bytes_done, lines_done, i == 0 ? tick : nullptr); },
      [](std::size_t) {});

  // Joined in order: each part's first line feed ends the line that began
  // after the previous part's last one.
  packed_storage::PackedStorage entries;
  std::size_t total = 0;
  for (const auto& p : parts) total += p.entries.size() + kEntry;
  entries.reserve(total + kEntry);
  std::uint64_t line_start = units.start, count = 0;
  std::uint32_t max = 0;
  for (auto& p : parts) {
    if (p.error)
      return std::unexpected(fmt::format("Read error at line {}: {}", count, util::os_error(p.error)));
    if (!p.first_nl) continue;
    std::uint64_t len = *p.first_nl - line_start;
    if (len >= units.width && p.first_cr) len -= units.width;
    put(entries, line_start, clamp32(len));
    max = std::max({max, clamp32(len), p.max});
    entries.append(p.entries.data(), p.entries.size());
    count += 1 + p.lines;
    line_start = p.next_start;
    p.entries = packed_storage::PackedStorage();
  }
  if (size > line_start) {
    // A last line without a line feed; a lone "\r" at its end is left out
    // (not before a final odd byte of a UTF-16 file).
    std::uint64_t len = size - line_start;
    unsigned char last[2];
    if ((size - units.start) % units.width == 0 && len >= units.width &&
        util::read_at(fd, reinterpret_cast<char*>(last), units.width, size - units.width) == static_cast<ssize_t>(units.width) &&
        units.is_cr(last))
      len -= units.width;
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
