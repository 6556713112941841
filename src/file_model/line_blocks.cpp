/*
 * Cuts a range of indexed lines into blocks and turns raw lines into text. next picks how many
 * lines fit, reads them with pread, and transcodes UTF-16 if need be. Its block views storage that
 * the following call reuses, so a caller must finish with one block before asking for another.
 */
#include "file_model/line_blocks.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/os_error.hpp"
#include "util/text.hpp"

namespace file_model::line_blocks {

LineBlocks::LineBlocks(int fd, const line_index::LineIndex& index, std::uint64_t from, std::uint64_t to)
    : fd_(fd), index_(index), next_line_(from), to_(std::min(to, index.size())), head_(text_encoding::of_file(fd)) {}

void LineBlocks::restart(std::uint64_t from, std::uint64_t to) {
  next_line_ = from;
  // The clamp keeps next from asking the index for lines it doesn't have, even when the caller
  // passes a huge end.
  to_ = std::min(to, index_.size());
}

std::expected<std::optional<Block>, std::string> LineBlocks::next() {
  if (next_line_ >= to_) return std::optional<Block>{};
  const std::uint64_t s = next_line_;
  const std::uint64_t start = index_.offset(s);
  const bool utf16 = head_.encoding != text_encoding::Encoding::Utf8;
  const std::uint64_t unit = utf16 ? 2 : 1;
  // Where the bytes of lines [s, e) end: at the next line's start, or past
  // the last line's own bytes and a "\r\n" after them.
  auto end_of = [&](std::uint64_t e) {
    // For the last line this may point past the end of the file: offset 100 and length 5 in UTF-16
    // give 109.
    return e < index_.size() ? index_.offset(e) : index_.offset(e - 1) + index_.length(e - 1) + 2 * unit;
  };
  // The most lines that still fit (offsets grow with the line number); at
  // least one.
  std::uint64_t lo = s + 1, hi = to_;
  while (lo < hi) {
    // Rounds up so that lo = mid always advances; with lo 3 and hi 4, rounding down would give 3
    // forever.
    const std::uint64_t mid = lo + (hi - lo + 1) / 2;
    if (end_of(mid) - start <= kBlockBytes) lo = mid;
    else hi = mid - 1;
  }
  const std::uint64_t e = lo;
  const std::uint64_t stop = end_of(e);
  const std::size_t want = static_cast<std::size_t>(stop > start ? stop - start : 0);
  if (buf_.size() < want) buf_.resize(want);
  std::size_t got = 0;
  while (got < want) {
    ssize_t r = ::pread(fd_, buf_.data() + got, want - got, static_cast<off_t>(start + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(fmt::format("Read error at line {}: {}", s, util::os_error(errno)));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // A short read is normal for the block with the last line, so only an earlier one ends the
  // range.
  next_line_ = got < want && e < index_.size() ? to_ : e;  // a file that shrank ends here
  if (got == 0) return std::optional<Block>{};
  std::string_view bytes(buf_.data(), got);
  if (utf16) {
    text_.clear();
    text_encoding::utf16_to_utf8(bytes, head_.encoding == text_encoding::Encoding::Utf16Le, text_);
    bytes = text_;
  }
  return std::optional<Block>{Block{bytes, s, e - s}};
}

std::string_view line_text(std::string_view raw, std::string& scratch) {
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
  // Valid text is returned as a view of the input, otherwise of scratch, so the result lasts only
  // as long as both stay unchanged.
  if (util::is_ascii(raw) || util::is_valid_utf8(raw)) return raw;
  scratch = util::to_valid_utf8(raw);
  return scratch;
}

bool clean(std::string_view bytes) {
  if (std::memchr(bytes.data(), '\r', bytes.size())) return false;
  return util::is_ascii(bytes) || util::is_valid_utf8(bytes);
}

}  // namespace file_model::line_blocks
