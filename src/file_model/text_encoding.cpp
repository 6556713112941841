/*
 * Tells a log's encoding from its byte-order mark and converts UTF-16 to UTF-8. Without a known
 * mark, the answer is UTF-8 with a mark of 0 bytes.
 */
#include "file_model/text_encoding.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "util/text.hpp"

namespace file_model::text_encoding {

Head of_bytes(std::string_view first) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(first[i]); };
  // The size test comes first in each condition, so short or empty input is never read past its
  // end.
  if (first.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return {Encoding::Utf8, 3};
  if (first.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) return {Encoding::Utf16Le, 2};
  if (first.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) return {Encoding::Utf16Be, 2};
  return {};
}

Head of_file(int fd) {
  char head[3];
  ssize_t n;
  // pread leaves the descriptor's file offset alone; a call interrupted by a signal is repeated.
  do n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  return n > 0 ? of_bytes(std::string_view(head, static_cast<std::size_t>(n))) : Head{};
}

// Keeps no state between calls: a pair split over two calls gives U+FFFD for each half, so pass
// whole pairs. A mark left at the front is converted like other text, to U+FEFF.
void utf16_to_utf8(std::string_view bytes, bool le, std::string& out) {
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
    return le ? (lo | (hi << 8)) : ((lo << 8) | hi);
  };
  std::size_t i = 0;
  while (i + 2 <= bytes.size()) {
    const std::uint32_t u = unit(i);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      i += 2;
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 4 <= bytes.size()) {
      const std::uint32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600.
        util::append_utf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        i += 4;
        continue;
      }
    }
    // A high surrogate without its partner uses up just its own two bytes, so the next unit is
    // read afresh: D83D 0041 gives U+FFFD, then "A".
    util::append_utf8(out, static_cast<char32_t>(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u));
    i += 2;
  }
  if (i < bytes.size()) util::append_utf8(out, U'\uFFFD');
}

}  // namespace file_model::text_encoding
