// The encodings a log file is read in, told by its first bytes: UTF-8 (with
// or without a byte-order mark) or UTF-16 in either byte order behind its
// mark; and UTF-16 text turned into the UTF-8 that every reader of a log
// shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace file_model::text_encoding {

enum class Encoding { Utf8, Utf16Le, Utf16Be };

struct Head {
  Encoding encoding = Encoding::Utf8;
  std::size_t mark = 0;  // bytes of the byte-order mark at the start
};

// The encoding of a text whose first (up to three) bytes are given.
Head of_bytes(std::string_view first);

// The encoding of the file open as `fd`, read by a positioned read (UTF-8
// when it cannot be read).
Head of_file(int fd);

// Appends UTF-16 `bytes` as UTF-8: surrogate pairs joined, a lone surrogate
// and a final odd byte as U+FFFD.
void utf16_to_utf8(std::string_view bytes, bool little_endian, std::string& out);

}  // namespace file_model::text_encoding
