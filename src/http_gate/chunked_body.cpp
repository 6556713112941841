/*
 * Decodes a chunked HTTP body that arrives in pieces of whatever size. take walks the states Size,
 * Data and DataEnd, back to Size for each further chunk, and from a zero size through Trailer to
 * Over. state_, left_ and line_ carry a half-read chunk or line from one call to the next. Data is
 * appended to body; lines are gathered byte by byte and judged at their line feed.
 */
#include "http_gate/chunked_body.hpp"

#include <algorithm>

namespace http_gate {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// chunk-size [ chunk-ext ]: hexadecimal digits, then nothing, or blanks and
// ";" with extensions, which are passed over.
ChunkedBody::Step ChunkedBody::size_line(std::string_view line) {
  std::uint64_t size = 0;
  std::size_t i = 0;
  for (; i < line.size() && hex_digit(line[i]) >= 0; ++i) {
    // Tested before the multiplication: up to UINT64_MAX >> 4, size * 16 + 15 still fits. Leading
    // zeros do not count towards this. "1A;x=1" gives 1, then 26, and stops at ";".
    if (size > (UINT64_MAX >> 4)) return Step::TooLong;
    size = size * 16 + static_cast<std::uint64_t>(hex_digit(line[i]));
  }
  if (i == 0) return Step::Broken;
  std::string_view rest = line.substr(i);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.empty() && rest.front() != ';') return Step::Broken;
  for (unsigned char c : rest)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return Step::Broken;
  left_ = size;
  state_ = size == 0 ? State::Trailer : State::Data;
  return Step::More;
}

// Given "5\r\nhello\r\n0\r\n\r\n" in one piece, it appends "hello", sets used to 15 and answers
// Done. More means that all of the input was taken and the body goes on. Once over, further calls
// take nothing and repeat the final answer.
ChunkedBody::Step ChunkedBody::take(std::string_view in, std::string& body, std::size_t& used) {
  used = 0;
  auto end = [&](Step s) {
    state_ = State::Over;
    ended_ = s;
    return s;
  };
  while (used < in.size() && state_ != State::Over) {
    if (state_ == State::Data) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size() - used));
      // Checked before the append and with the bytes in hand, so no append here carries body past
      // limit_.
      if (body.size() + n > limit_) return end(Step::TooLong);
      body.append(in.data() + used, n);
      used += n;
      left_ -= n;
      if (left_ == 0) state_ = State::DataEnd;
      continue;
    }
    // A line: a size line, the CRLF after a chunk's data, or a trailer line.
    const char c = in[used++];
    // Counts bytes, line ends included, over the whole trailer section, so many short lines are
    // bounded as well as one long line.
    if (state_ == State::Trailer && ++trailers_ > kMaxTrailers) return end(Step::Broken);
    if (c != '\n') {
      if (line_.size() >= kMaxLine) return end(Step::Broken);
      line_ += c;
      continue;
    }
    // A line feed without a carriage return before it is refused, not taken as a line end.
    if (line_.empty() || line_.back() != '\r') return end(Step::Broken);
    line_.pop_back();
    const std::string line = std::move(line_);
    // A moved-from string has no specified content, so it is cleared before the next line is
    // gathered.
    line_.clear();
    if (state_ == State::DataEnd) {
      if (!line.empty()) return end(Step::Broken);
      state_ = State::Size;
    } else if (state_ == State::Size) {
      // On success size_line has already set left_ and moved state_ on to Data or Trailer.
      if (Step s = size_line(line); s != Step::More) return end(s);
      if (state_ == State::Data && body.size() + left_ > limit_) return end(Step::TooLong);
    } else if (line.empty()) {  // the end of the trailer section
      // Stops right after the empty line, so used marks where bytes following the body begin.
      // Trailer lines before it are read and dropped.
      return end(Step::Done);
    }
  }
  return state_ == State::Over ? ended_ : Step::More;
}

}  // namespace http_gate
