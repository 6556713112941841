// The bytes of a file as the line searcher reads them: sequential large
// reads (never a memory map), a leading UTF-8 byte-order mark dropped, and a
// file that starts with a UTF-16 byte-order mark transcoded to UTF-8.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "util/unique_fd.hpp"

namespace regex_analysis::rg_search {

class ByteSource {
 public:
  enum class Encoding { Raw, Utf16Le, Utf16Be };

  // Takes over the open file descriptor and closes it.
  explicit ByteSource(int fd);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Fills up to `cap` bytes; 0 at the end of the file. The error is the
  // system's text.
  std::expected<std::size_t, std::string> read(char* dst, std::size_t cap);
  Encoding encoding() const { return encoding_; }

 private:
  std::expected<std::size_t, std::string> read_raw(char* dst, std::size_t cap);
  std::expected<void, std::string> sniff();
  std::expected<void, std::string> transcode_more();

  util::UniqueFd fd_;
  bool sniffed_ = false;
  bool eof_ = false;
  Encoding encoding_ = Encoding::Raw;
  std::string head_;         // bytes read while sniffing, not yet handed out
  std::size_t head_pos_ = 0;
  std::vector<char> raw_;    // UTF-16 input
  std::size_t raw_len_ = 0;  // bytes of `raw_` carried over (odd byte, lone high surrogate)
  std::string out_;          // transcoded UTF-8 not yet handed out
  std::size_t out_pos_ = 0;
};

}  // namespace regex_analysis::rg_search
