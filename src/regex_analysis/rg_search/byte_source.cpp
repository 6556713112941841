/*
 * Serves a file's bytes through read(), whose first call runs sniff() to settle the encoding for
 * the rest of the stream. Raw input comes first from `head_`, the bytes taken while sniffing, then
 * straight from the descriptor. UTF-16 input passes through `raw_` and transcode_more() into
 * `out_`, and read() copies from there. encoding() therefore reports Raw until the first read()
 * has run.
 */
#include "regex_analysis/rg_search/byte_source.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/os_error.hpp"
#include "util/text.hpp"

namespace regex_analysis::rg_search {
namespace {

constexpr std::size_t kRawChunk = 1 << 16;

}  // namespace

ByteSource::ByteSource(int fd) : fd_(fd) {
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

std::expected<std::size_t, std::string> ByteSource::read_raw(char* dst, std::size_t cap) {
  for (;;) {
    ssize_t n = ::read(fd_.get(), dst, cap);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal can interrupt the read before a byte arrives; that is retried, not reported as a
    // failure.
    if (errno != EINTR) return std::unexpected(util::os_text(errno));
  }
}

std::expected<void, std::string> ByteSource::sniff() {
  sniffed_ = true;
  char buf[4];
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on until three bytes or the end of
  // the file.
  while (got < 3) {
    auto n = read_raw(buf + got, 3 - got);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    got += *n;
  }
  head_.assign(buf, got);
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(head_[i]); };
  if (got >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    head_pos_ = 3;
  } else if (got >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    encoding_ = b(0) == 0xFF ? Encoding::Utf16Le : Encoding::Utf16Be;
    // The 4 spare bytes make room for the carry-over, at most 3 bytes (a high surrogate and half a
    // unit), in front of a full chunk.
    raw_.resize(kRawChunk + 4);
    // The byte after the mark is the first input byte.
    raw_len_ = got - 2;
    if (raw_len_) raw_[0] = head_[2];
    head_.clear();
  }
  return {};
}

std::expected<void, std::string> ByteSource::transcode_more() {
  out_.clear();
  out_pos_ = 0;
  // Loops because one read can yield no text, for instance a single byte; an empty `out_` on
  // success therefore means the end of the input.
  while (out_.empty() && !(eof_ && raw_len_ == 0)) {
    if (!eof_) {
      auto n = read_raw(raw_.data() + raw_len_, kRawChunk);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) eof_ = true;
      raw_len_ += *n;
    }
    const bool le = encoding_ == Encoding::Utf16Le;
    auto unit = [&](std::size_t i) -> std::uint32_t {
      auto lo = static_cast<unsigned char>(raw_[i]), hi = static_cast<unsigned char>(raw_[i + 1]);
      return le ? (lo | (hi << 8)) : ((lo << 8) | hi);
    };
    std::size_t i = 0;
    while (i + 2 <= raw_len_) {
      std::uint32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 4 > raw_len_) {
          if (!eof_) break;  // the low half may come with the next read
          util::append_utf8(out_, 0xFFFD);
          i += 2;
          continue;
        }
        std::uint32_t v = unit(i + 2);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // Each surrogate gives 10 bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
          util::append_utf8(out_, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          i += 4;
        } else {
          // Replaces the high surrogate alone; the unit after it is decoded again on its own, so a
          // valid character there survives.
          util::append_utf8(out_, 0xFFFD);
          i += 2;
        }
        continue;
      }
      util::append_utf8(out_, (u >= 0xDC00 && u <= 0xDFFF) ? 0xFFFD : u);
      i += 2;
    }
    if (eof_ && i < raw_len_ && raw_len_ - i == 1) {
      util::append_utf8(out_, 0xFFFD);
      i = raw_len_;
    }
    std::memmove(raw_.data(), raw_.data() + i, raw_len_ - i);
    raw_len_ -= i;
  }
  return {};
}

std::expected<std::size_t, std::string> ByteSource::read(char* dst, std::size_t cap) {
  if (!sniffed_) {
    if (auto s = sniff(); !s) return std::unexpected(s.error());
  }
  if (encoding_ == Encoding::Raw) {
    if (head_pos_ < head_.size()) {
      std::size_t n = std::min(cap, head_.size() - head_pos_);
      std::memcpy(dst, head_.data() + head_pos_, n);
      head_pos_ += n;
      return n;
    }
    return read_raw(dst, cap);
  }
  if (out_pos_ >= out_.size()) {
    if (auto t = transcode_more(); !t) return std::unexpected(t.error());
    if (out_.empty()) return 0;
  }
  std::size_t n = std::min(cap, out_.size() - out_pos_);
  std::memcpy(dst, out_.data() + out_pos_, n);
  out_pos_ += n;
  return n;
}

}  // namespace regex_analysis::rg_search
