/*
 * Reads the records of a rows file on several threads while checking its layout against the index.
 * The entry point opens both files, compares their sizes with the row count, and gives each part a
 * reader that goes block by block: offsets first, then the bytes they span, then record after
 * record. The threads share the two descriptors, read at explicit offsets, and one atomic number
 * that stops later parts. The ends are then judged in file order. A full read without fault leaves
 * a stamp with the handle, and while that stamp matches, later calls may skip records.
 */
#include "regex_analysis/spill/record_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/rows_stamp.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unicode_space.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

namespace {

// Records whose offsets and text one read takes.
constexpr std::uint64_t kBlockRecords = 4096;

// How one part ended: at the storage position `at`, the files stopped
// matching the index (`error` empty) or a record failed with `error`.
struct PartEnd {
  // Also stays true for a part that gave up because an earlier one had ended; that earlier part's
  // end decides the answer.
  bool clean = true;
  std::uint64_t at = 0;
  std::string error;
};

std::string_view sound_body(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return util::trim_unicode(line);
}

class PartReader {
 public:
  PartReader(int rows, int index, std::uint64_t total, std::uint64_t file_bytes, const std::atomic<std::size_t>& stop)
      : rows_(rows), index_(index), total_(total), file_bytes_(file_bytes), stop_(stop) {}

  PartEnd read(std::size_t part, RecordPart range, const PartRecordVisitor& visit, const RecordSkip* skip,
               bool sound) {
    std::vector<std::uint64_t> offsets;
    std::string text;
    for (std::uint64_t k = range.from; k < range.to; k += kBlockRecords) {
      // Only an end in an earlier part stops this one. When part 2 ends early, parts 0 and 1 read
      // on, since either may still hold an end that comes first in the file.
      if (stop_.load(std::memory_order_relaxed) < part) return {};
      const std::uint64_t end = std::min(range.to, k + kBlockRecords);
      // The offsets of the block's records and of the record after it.
      if (!read_offsets(k, end, offsets)) return mismatch(k);
      const std::uint64_t from = offsets.front(), to = offsets.back();
      // Checked before the subtraction below, which would wrap around for a falling pair; the file
      // size also bounds the buffer a wrong index can ask for.
      if (to < from || to > file_bytes_) return mismatch(k);
      text.resize(static_cast<std::size_t>(to - from));
      const ssize_t n = util::read_at(rows_, text.data(), text.size(), from);
      if (n < 0) return {false, k, fmt::format("Read error (line {}): {}", k, util::os_error(errno))};
      if (static_cast<std::size_t>(n) != text.size()) return mismatch(k);
      for (std::uint64_t p = k; p < end; ++p) {
        // Offsets become relative to the block: with 100, 130 and 170, the first record is bytes
        // [0, 30) of `text` and the second [30, 70). An offset below `from` wraps to a huge number
        // and fails the size check.
        const std::uint64_t at = offsets[p - k] - from, next = offsets[p - k + 1] - from;
        // An index whose offsets go back, or past the block's end, is not
        // this file's.
        if (next <= at || next > text.size()) return mismatch(p);
        std::string_view line(text.data() + at, static_cast<std::size_t>(next - at));
        // Each record's bytes end with its line feed; the last one's may
        // lack it at the end of the file.
        const auto nl = line.find('\n');
        // A line feed before the last byte means that one index entry covers several lines.
        if (nl != std::string_view::npos && nl + 1 != line.size()) return mismatch(p);
        if (nl == std::string_view::npos && p + 1 != total_) return mismatch(p);
        if (nl != std::string_view::npos) line.remove_suffix(1);
        // A pair found sound was checked for UTF-8 already: its records
        // are only trimmed.
        std::expected<std::string_view, std::string> body = sound ? sound_body(line) : record_body(line, p);
        if (!body) return {false, p, body.error()};
        if (body->empty()) return mismatch(p);
        // The next block overwrites the buffer `line` points into, so a callback must copy what it
        // keeps of the text.
        if (skip && (*skip)(part, p, *body)) continue;
        auto row = parse_record(*body, p);
        if (!row) return {false, p, row.error()};
        visit(part, p, line, std::move(*row));
      }
    }
    return {};
  }

 private:
  static PartEnd mismatch(std::uint64_t at) { return {false, at, {}}; }

  // Entries [from, to] of the index, the one past the last row being the
  // rows file's size.
  bool read_offsets(std::uint64_t from, std::uint64_t to, std::vector<std::uint64_t>& out) {
    // With 10 rows, entries 8 to 10 are asked for but only 8 and 9 are stored; the third slot is
    // filled with the file size below.
    const std::uint64_t stored = std::min(to + 1, total_) - from;
    std::vector<unsigned char> le(static_cast<std::size_t>(stored * 8));
    if (util::read_at(index_, reinterpret_cast<char*>(le.data()), le.size(), from * 8) != static_cast<ssize_t>(le.size()))
      return false;
    out.resize(static_cast<std::size_t>(to - from + 1));
    for (std::uint64_t i = 0; i < stored; ++i) {
      std::uint64_t v = 0;
      for (int b = 7; b >= 0; --b) v = (v << 8) | le[i * 8 + static_cast<std::size_t>(b)];
      out[i] = v;
    }
    if (to == total_) out.back() = file_bytes_;
    return true;
  }

  int rows_, index_;
  std::uint64_t total_, file_bytes_;
  const std::atomic<std::size_t>& stop_;
};

constexpr std::string_view kSoundKey = "records-sound";

bool records_sound(const model::DiskResults& spill, const std::optional<RowsStamp>& now) {
  const auto held = std::static_pointer_cast<const RowsStamp>(spill.derived.find(kSoundKey));
  return held && now && *held == *now;
}

}  // namespace

bool records_sound(const model::DiskResults& spill) { return records_sound(spill, rows_stamp(spill)); }

void note_records_sound(const model::DiskResults& spill) {
  if (const auto now = rows_stamp(spill)) spill.derived.put(kSoundKey, std::make_shared<const RowsStamp>(*now));
}

std::vector<RecordPart> record_parts(std::uint64_t rows, std::uint64_t min_rows) {
  const std::uint64_t threads = std::max<std::size_t>(1, file_model::split_parts::thread_count());
  // With 8 threads, 40000 rows and a minimum of 16384, the quotient 2 wins, giving [0, 20000) and
  // [20000, 40000). No rows still give one part, [0, 0).
  const std::uint64_t n = std::max<std::uint64_t>(1, std::min(threads, rows / std::max<std::uint64_t>(1, min_rows)));
  std::vector<RecordPart> out;
  // A part's end and the next one's start come from the same formula, so no row is lost or
  // doubled: 10 rows in 3 parts are cut at 3 and 6.
  for (std::uint64_t i = 0; i < n; ++i) out.push_back({rows * i / n, rows * (i + 1) / n});
  return out;
}

std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit) {
  return for_each_record_in_parts(spill, parts, visit, nullptr);
}

std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit, const RecordSkip& skip) {
  return for_each_record_in_parts(spill, parts, visit, skip, SkipOn::sound_pairs);
}

std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit, const RecordSkip& skip,
                                                          SkipOn on) {
  // Taken before the read, so that a file changed meanwhile is not taken
  // for the one found sound.
  const auto stamp = rows_stamp(spill);
  const bool sound = records_sound(spill, stamp);
  // Stays null when `skip` is empty, which is how the overload without one has every record
  // parsed.
  const RecordSkip* passing = skip && (sound || on == SkipOn::every_pair) ? &skip : nullptr;
  auto rows = open_rows(spill.rows_file);
  if (!rows) return std::unexpected(rows.error());
  util::UniqueFd index(::open(spill.index_file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat rows_stat {}, index_stat {};
  if (!index || ::fstat(rows->get(), &rows_stat) != 0 || ::fstat(index.get(), &index_stat) != 0) return false;
  const std::uint64_t total = spill.total_rows;
  if (static_cast<std::uint64_t>(index_stat.st_size) != total * 8) return false;
  // Only the outer bounds are checked; that the parts between them adjoin is up to the caller.
  if (parts.empty() || parts.front().from != 0 || parts.back().to != total) return false;
  const auto file_bytes = static_cast<std::uint64_t>(rows_stat.st_size);
  if (total == 0) return file_bytes == 0;

  // A part that ends early stops the parts after it: only the first end
  // in file order counts.
  std::atomic<std::size_t> stop{parts.size()};
  // Each thread writes only the slot of its own part, so the vector needs no lock.
  std::vector<PartEnd> ends(parts.size());
  file_model::split_parts::run_parts(
      parts.size(),
      [&](std::size_t i) {
        PartReader reader(rows->get(), index.get(), total, file_bytes, stop);
        ends[i] = reader.read(i, parts[i], visit, passing, sound && passing);
        if (!ends[i].clean) {
          std::size_t seen = stop.load();
          // Lowers `stop` to the smallest part that ended early. A failed exchange reloads `seen`,
          // and the loop gives up once a smaller number stands there: after part 2 has stored 2,
          // part 5 leaves it alone.
          while (i < seen && !stop.compare_exchange_weak(seen, i)) {
          }
        }
      },
      [](std::size_t) {});
  for (auto& end : ends) {
    if (end.clean) continue;
    if (end.error.empty()) return false;
    return std::unexpected(std::move(end.error));
  }
  // Reached only when every part ended clean. Records passed over under `every_pair` were not
  // parsed, so the note then rests on `skip` having kept its promise about them.
  if (!sound && stamp) spill.derived.put(kSoundKey, std::make_shared<const RowsStamp>(*stamp));
  return true;
}

}  // namespace regex_analysis::spill
