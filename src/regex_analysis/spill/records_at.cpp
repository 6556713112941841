#include "regex_analysis/spill/records_at.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/fd_io.hpp"
#include "util/text.hpp"

namespace regex_analysis::spill {

namespace {

constexpr auto kMaxSeek = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
// A record longer than this is read the searching way.
constexpr std::uint64_t kMaxWhole = std::uint64_t{1} << 20;
constexpr std::size_t kChunk = 65'536;
// Positions read as one run, and how far apart they may lie on average for
// their index entries and records to be read together, up to `kMaxSpan`
// bytes of records.
constexpr std::size_t kRunPositions = 1024;
constexpr std::uint64_t kSpread = 8;
constexpr std::uint64_t kMaxSpan = std::uint64_t{4} << 20;

std::uint64_t little_endian(const unsigned char* le) {
  std::uint64_t v = 0;
  for (int b = 7; b >= 0; --b) v = (v << 8) | le[b];
  return v;
}

// A record's text from its bytes up to and including its line feed:
// nothing for one that is not UTF-8 or is blank.
std::optional<std::string_view> body_of(std::string_view record) {
  if (!util::is_valid_utf8(record)) return std::nullopt;
  if (record.ends_with('\n')) record.remove_suffix(1);
  while (record.ends_with('\r')) record.remove_suffix(1);
  if (record.empty()) return std::nullopt;
  return record;
}

}  // namespace

RecordsAt::RecordsAt(const model::DiskResults& spill)
    : rows_(::open(spill.rows_file.c_str(), O_RDONLY | O_CLOEXEC)),
      index_(::open(spill.index_file.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat rows_stat {}, index_stat {};
  if (!is_open() || ::fstat(rows_.get(), &rows_stat) != 0 || ::fstat(index_.get(), &index_stat) != 0) {
    rows_ = util::UniqueFd();
    return;
  }
  rows_bytes_ = static_cast<std::uint64_t>(rows_stat.st_size);
  index_bytes_ = static_cast<std::uint64_t>(index_stat.st_size);
}

void RecordsAt::read_all(std::span<const std::uint64_t> positions, Scratch& scratch, const Visit& visit) const {
  for (std::size_t from = 0; from < positions.size();) {
    const std::size_t to = std::min(positions.size(), from + kRunPositions);
    const auto run = positions.subspan(from, to - from);
    const auto [low, high] = std::minmax_element(run.begin(), run.end());
    const std::uint64_t first = *low, last = *high;
    // Entries [first, last + 1], the one past the index's end being the
    // rows file's size, when the run is dense enough to read them whole.
    bool together = last - first < kSpread * run.size() && last < index_bytes_ / 8;
    std::uint64_t base = 0;
    if (together) {
      const std::uint64_t entries = last - first + 2, stored = std::min(entries * 8, index_bytes_ - first * 8);
      scratch.index.resize(static_cast<std::size_t>(entries * 8));
      together = util::read_at(index_.get(), scratch.index.data(), static_cast<std::size_t>(stored), first * 8) ==
                 static_cast<ssize_t>(stored);
      // Past the index's last entry, the rows file's end.
      if (together && stored < entries * 8) {
        together = stored == (entries - 1) * 8;
        for (std::size_t b = 0; b < 8; ++b)
          scratch.index[static_cast<std::size_t>(stored) + b] = static_cast<char>((rows_bytes_ >> (8 * b)) & 0xFF);
      }
      base = together ? little_endian(reinterpret_cast<const unsigned char*>(scratch.index.data())) : 0;
      const std::uint64_t end =
          together ? little_endian(reinterpret_cast<const unsigned char*>(scratch.index.data()) + (entries - 1) * 8) : 0;
      together = together && end > base && end <= rows_bytes_ && end - base <= kMaxSpan;
      if (together) {
        scratch.span.resize(static_cast<std::size_t>(end - base));
        together = util::read_at(rows_.get(), scratch.span.data(), scratch.span.size(), base) ==
                   static_cast<ssize_t>(scratch.span.size());
      }
    }
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t p = positions[i];
      std::optional<std::string_view> text;
      bool found = false;
      if (together) {
        const auto* le = reinterpret_cast<const unsigned char*>(scratch.index.data()) + (p - first) * 8;
        const std::uint64_t at = little_endian(le), next = little_endian(le + 8);
        // A record between the run's first and last whose only line feed
        // ends it, as the searching read finds it.
        if (at >= base && next > at && next - base <= scratch.span.size()) {
          const std::string_view record(scratch.span.data() + (at - base), static_cast<std::size_t>(next - at));
          if (record.find('\n') == record.size() - 1) {
            found = true;
            text = body_of(record);
          }
        }
      }
      if (!found) text = read(p, scratch.text);
      if (!visit(i, text)) return;
    }
    from = to;
  }
}

std::optional<std::string_view> RecordsAt::read(std::uint64_t p, std::string& scratch) const {
  if (p > kMaxSeek / 8) return std::nullopt;
  // The record's entry and, but for the last record, the next one.
  unsigned char le[16];
  const ssize_t got = util::read_at(index_.get(), reinterpret_cast<char*>(le), sizeof le, p * 8);
  if (got < 8) return std::nullopt;
  const std::uint64_t offset = little_endian(le);
  if (offset > kMaxSeek) return std::nullopt;
  bool whole = false;
  if (got == 16) {
    const std::uint64_t next = little_endian(le + 8);
    if (next > offset && next - offset <= kMaxWhole) {
      scratch.resize(static_cast<std::size_t>(next - offset));
      const ssize_t n = util::read_at(rows_.get(), scratch.data(), scratch.size(), offset);
      if (n < 0) return std::nullopt;
      // Read whole when its only line feed is its last byte.
      whole = static_cast<std::size_t>(n) == scratch.size() &&
              std::memchr(scratch.data(), '\n', scratch.size()) == scratch.data() + scratch.size() - 1;
    }
  }
  if (!whole) {
    // Up to and including the first line feed from the offset, or to the
    // end of the file.
    scratch.clear();
    for (std::uint64_t at = offset;;) {
      const std::size_t from = scratch.size();
      scratch.resize(from + kChunk);
      const ssize_t n = util::read_at(rows_.get(), scratch.data() + from, kChunk, at);
      if (n < 0) return std::nullopt;
      scratch.resize(from + static_cast<std::size_t>(n));
      if (const void* nl = std::memchr(scratch.data() + from, '\n', static_cast<std::size_t>(n))) {
        scratch.resize(static_cast<std::size_t>(static_cast<const char*>(nl) - scratch.data()) + 1);
        break;
      }
      if (n == 0) break;
      at += static_cast<std::uint64_t>(n);
    }
  }
  return body_of(scratch);
}

}  // namespace regex_analysis::spill
