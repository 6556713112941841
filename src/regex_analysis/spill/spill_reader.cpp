/*
 * Turns spilled JSON lines back into rows, by reading a file through or by seeking to chosen
 * records. The sequential path is layered: `load_fully` collects from `for_each_row`, which parses
 * what `for_each_record_text` cuts out of its buffer. `for_each_page` does the same work with one
 * reading thread, parsing workers and the caller's thread as visitor, joined by an ordered queue.
 * Both share `record_body` and `parse_record`, so they agree on blank lines and line numbers.
 * `read_rows` stands apart: it looks up offsets in the index and names storage positions in its
 * errors, not lines.
 */
#include "regex_analysis/spill/spill_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "regex_analysis/spill/ordered_jobs.hpp"
#include "util/unicode_space.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

using util::os_error;
using util::UniqueFd;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLoadBuffer = 262'144;
constexpr std::size_t kRowBuffer = 65'536;
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kShortRead = "failed to fill whole buffer";

// read(2) that retries interrupted calls; -1 with errno on failure.
ssize_t read_some(int fd, char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace

// The result is a view into `l`, not a copy, so it lasts only as long as the caller's buffer stays
// unchanged.
std::expected<std::string_view, std::string> record_body(std::string_view l, std::uint64_t line_no) {
  if (l.ends_with('\r')) l.remove_suffix(1);
  if (!util::is_valid_utf8(l)) return std::unexpected(fmt::format("Read error (line {}): {}", line_no, kNotUtf8));
  return util::trim_unicode(l);
}

std::expected<model::ResultLine, std::string> parse_record(std::string_view text, std::uint64_t line_no) {
  auto row = model::read_result_line(text);
  if (!row) return std::unexpected(fmt::format("JSON parse (line {}): {}", line_no, row.error()));
  return row;
}

std::expected<UniqueFd, std::string> open_rows(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return std::unexpected(fmt::format("Cannot open {}: {}", path.string(), os_error(errno)));
  return fd;
}

std::expected<std::vector<model::ResultLine>, std::string> load_fully(const fs::path& path) {
  auto fd = open_rows(path);
  if (!fd) return std::unexpected(fd.error());
  std::vector<model::ResultLine> out;
  auto read = for_each_row(std::move(*fd), [&](model::ResultLine&& row) {
    out.push_back(std::move(row));
    return true;
  });
  // A failure drops the rows collected so far; callers that want them must use a visitor.
  if (!read) return std::unexpected(read.error());
  return out;
}

std::expected<void, std::string> for_each_row(UniqueFd fd, const RowVisitor& visit) {
  return for_each_record_text(std::move(fd),
                              [&](std::string_view text, std::uint64_t line) -> std::expected<bool, std::string> {
    auto row = parse_record(text, line);
    if (!row) return std::unexpected(row.error());
    return visit(std::move(*row));
  });
}

std::expected<void, std::string> for_each_record_text(UniqueFd fd, const RecordTextVisitor& visit) {
  bool stopped = false;
  std::string buf(kLoadBuffer, '\0');
  std::string line;  // a line that runs across buffer fills
  std::uint64_t line_no = 0;

  // Handles one line without its line feed. The visitor's text points into `buf` or `line`, both
  // reused, so it must copy what it keeps. Blank lines skip the visit but still count, which keeps
  // the numbers equal to positions in the file.
  auto take_line = [&](std::string_view l) -> std::expected<void, std::string> {
    auto trimmed = record_body(l, line_no);
    if (!trimmed) return std::unexpected(trimmed.error());
    const std::string_view body = *trimmed;
    if (!body.empty()) {
      auto go_on = visit(body, line_no);
      if (!go_on) return std::unexpected(go_on.error());
      stopped = !*go_on;
    }
    ++line_no;
    return {};
  };

  while (!stopped) {
    const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
    if (n < 0)
      return std::unexpected(fmt::format("Read error (line {}): {}", line_no, os_error(errno)));
    if (n == 0) break;
    std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
    while (!chunk.empty() && !stopped) {
      const auto nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        // The unfinished end of a buffer waits here. If a fill ends in `{"a"` and the next begins
        // with `:1}` and a line feed, `line` is completed to `{"a":1}` and then visited; lines
        // lying whole in the buffer are visited without this copy.
        line.append(chunk);
        break;
      }
      std::expected<void, std::string> r;
      if (line.empty()) {
        r = take_line(chunk.substr(0, nl));
      } else {
        line.append(chunk.substr(0, nl));
        r = take_line(line);
        line.clear();
      }
      if (!r) return std::unexpected(r.error());
      chunk.remove_prefix(nl + 1);
    }
  }
  // The last line has no line feed; a carriage return at its end goes with
  // the white space that the trimming removes anyway.
  if (!stopped && !line.empty())
    if (auto r = take_line(line); !r) return std::unexpected(r.error());
  return {};
}

namespace {

// A run of whole lines of a rows file, from line `first_line` on, and the
// records parsed from it; `error` ends the read after `rows`.
struct Block {
  std::string text;
  std::uint64_t first_line = 0;
  std::vector<model::ResultLine> rows;
  std::optional<std::string> error;
};

// Runs on a worker and touches only its own block. A failure goes into `error` and leaves the rows
// parsed before it in place, so the consumer can deliver them first.
void parse_block(Block& block) {
  try {
    std::string_view rest(block.text);
    std::uint64_t line_no = block.first_line;
    while (!rest.empty()) {
      const auto nl = rest.find('\n');
      const std::string_view line = rest.substr(0, nl);
      // `nl + 1` steps over the line feed; a last line without one uses up all that is left, which
      // ends the loop.
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
      auto body = record_body(line, line_no);
      if (!body) {
        block.error = body.error();
        return;
      }
      if (!body->empty()) {
        auto row = parse_record(*body, line_no);
        if (!row) {
          block.error = row.error();
          return;
        }
        block.rows.push_back(std::move(*row));
      }
      ++line_no;
    }
  } catch (const std::exception& e) {
    block.error = fmt::format("JSON parse (line {}): {}", block.first_line, e.what());
  }
}

}  // namespace

std::expected<void, std::string> for_each_page(UniqueFd fd, const PageVisitor& visit, std::size_t block_bytes) {
  // Zero would make the search start `from + block_bytes - 1` wrap around while `from` is 0.
  block_bytes = std::max<std::size_t>(block_bytes, 1);
  // Half the thread count, within 1 to 8: 12 threads give 6 workers and a second argument of 14
  // below, a single thread still gives 1 and 4.
  const std::size_t workers = std::clamp<std::size_t>(file_model::split_parts::thread_count() / 2, 1, 8);
  OrderedJobs<Block> blocks(workers, 2 * workers + 2, parse_block);

  // The reading thread cuts the file into blocks of whole lines; a read
  // error comes as a last block that holds only the error.
  std::thread reader([&] {
    std::string pending;  // read but not yet handed in
    std::uint64_t lines = 0;
    // Hands in pending bytes [from, to), which end at a line end or the
    // file's end.
    auto hand_in = [&](std::size_t from, std::size_t to) {
      Block b;
      b.text.assign(pending, from, to - from);
      b.first_line = lines;
      lines += static_cast<std::uint64_t>(std::count(b.text.begin(), b.text.end(), '\n'));
      return blocks.submit(b);
    };
    std::string buf(kLoadBuffer, '\0');
    for (;;) {
      const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
      if (n < 0) {
        // `errno` is saved at once, since the calls that follow may change it. Only whole lines
        // are handed in before the error, so a record cut off by the fault is not reported as bad
        // JSON.
        const int err = errno;
        const auto nl = pending.rfind('\n');
        if (nl != std::string::npos && !hand_in(0, nl + 1)) return;
        Block b;
        b.error = fmt::format("Read error (line {}): {}", lines, os_error(err));
        blocks.submit(b);
        break;
      }
      if (n == 0) break;
      pending.append(buf.data(), static_cast<std::size_t>(n));
      // Blocks of at least `block_bytes`, each up to the next line end.
      std::size_t from = 0;
      while (pending.size() - from >= block_bytes) {
        // With `block_bytes` 10 and `from` 0 the search starts at byte 9; a line feed at 12 gives
        // a block of 13 bytes. A line longer than a block stays in `pending` until its end has
        // been read.
        const auto nl = pending.find('\n', from + block_bytes - 1);
        if (nl == std::string::npos) break;
        if (!hand_in(from, nl + 1)) return;
        from = nl + 1;
      }
      pending.erase(0, from);
    }
    // The last line needs no line feed.
    if (!pending.empty() && !hand_in(0, pending.size())) return;
    blocks.end_input();
  });

  // However the visiting ends, the reading thread stops first.
  struct Join {
    OrderedJobs<Block>& blocks;
    std::thread& reader;
    // Declared after the queue and the thread, this runs before either is destroyed, on an early
    // return or a throwing visitor too. Destroying a thread that is still joinable would terminate
    // the process.
    ~Join() {
      blocks.close();
      reader.join();
    }
  } join{blocks, reader};
  while (auto block = blocks.next()) {
    // Rows go out before the block's error is looked at. A visitor that answers false here ends
    // the read as a success, even if this block also holds an error.
    if (!block->rows.empty() && !visit(std::move(block->rows))) break;
    if (block->error) return std::unexpected(std::move(*block->error));
  }
  return {};
}

std::expected<std::vector<model::ResultLine>, std::string> read_rows(
    const fs::path& rows_file, const fs::path& index_file,
    const std::vector<std::uint64_t>& positions) {
  std::vector<model::ResultLine> out;
  // Returns before opening anything, so asking for no rows succeeds even when the files are gone.
  if (positions.empty()) return out;

  UniqueFd index(::open(index_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (index.get() < 0)
    return std::unexpected(
        fmt::format("Cannot open index {}: {}", index_file.string(), os_error(errno)));
  UniqueFd rows(::open(rows_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (rows.get() < 0)
    return std::unexpected(fmt::format("Cannot open {}: {}", rows_file.string(), os_error(errno)));

  out.reserve(positions.size());
  std::string buf(kRowBuffer, '\0');
  std::string record;
  // Largest offset a seek can take. Comparing `p` with an eighth of it keeps `p * 8` from
  // overflowing.
  constexpr auto kMaxSeek = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  for (const std::uint64_t p : positions) {
    // Index entry p: eight bytes at 8 × p.
    if (p > kMaxSeek / 8 || ::lseek(index.get(), static_cast<off_t>(p * 8), SEEK_SET) < 0)
      return std::unexpected(fmt::format("Index seek (row {}): {}", p, os_error(EINVAL)));
    unsigned char le[8];
    std::size_t got = 0;
    while (got < 8) {
      const ssize_t n = read_some(index.get(), reinterpret_cast<char*>(le) + got, 8 - got);
      if (n < 0) return std::unexpected(fmt::format("Index read (row {}): {}", p, os_error(errno)));
      if (n == 0) return std::unexpected(fmt::format("Index read (row {}): {}", p, kShortRead));
      got += static_cast<std::size_t>(n);
    }
    std::uint64_t offset = 0;
    // The entry is little-endian, so the loop starts at the highest byte: 2C 01 followed by six
    // zero bytes gives 0x012C, offset 300.
    for (int b = 7; b >= 0; --b) offset = (offset << 8) | le[b];

    // The record: from its offset up to and including the next line feed.
    if (offset > kMaxSeek || ::lseek(rows.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
      return std::unexpected(fmt::format("JSONL seek (row {}): {}", p, os_error(EINVAL)));
    record.clear();
    // Records are usually short: start with a small read and grow up to the
    // whole buffer for long ones.
    std::size_t want = 4096;
    // Reads ask for 4096, 8192 and so on up to 65536 bytes, the size of `buf`, which `want` must
    // not exceed. Bytes read past the line feed are dropped, as the next position seeks afresh.
    for (;; want = std::min(want * 2, buf.size())) {
      const ssize_t n = read_some(rows.get(), buf.data(), want);
      if (n < 0) return std::unexpected(fmt::format("JSONL read (row {}): {}", p, os_error(errno)));
      if (n == 0) break;
      std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
      if (const auto nl = chunk.find('\n'); nl != std::string_view::npos) {
        record.append(chunk.substr(0, nl + 1));
        break;
      }
      record.append(chunk);
    }
    // Checked on the joined record, not on each chunk, because a multi-byte character may be split
    // between two reads.
    if (!util::is_valid_utf8(record))
      return std::unexpected(fmt::format("JSONL read (row {}): {}", p, kNotUtf8));
    std::string_view body(record);
    while (body.ends_with('\n')) body.remove_suffix(1);
    while (body.ends_with('\r')) body.remove_suffix(1);
    // A blank record adds nothing, so `out` can be shorter than `positions`; a caller pairing the
    // two by index has to compare the sizes first.
    if (body.empty()) continue;
    auto row = model::read_result_line(body);
    if (!row) return std::unexpected(fmt::format("JSON parse (row {}): {}", p, row.error()));
    out.push_back(std::move(*row));
  }
  return out;
}

}  // namespace regex_analysis::spill
