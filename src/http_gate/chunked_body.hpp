// A chunked request body read as its bytes arrive, in whatever pieces: the
// chunks' data gathered up to a limit, their size lines and the trailer
// section held to a few KiB each, every line ended by CRLF. Where it ends,
// the bytes that follow belong to the next request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace http_gate {

class ChunkedBody {
 public:
  enum class Step { More, Done, TooLong, Broken };

  static constexpr std::size_t kMaxLine = 4096;      // a size line with its extensions
  static constexpr std::size_t kMaxTrailers = 16384;  // the trailer section

  explicit ChunkedBody(std::size_t limit) : limit_(limit) {}

  // Takes what it can of `in`, appending chunk data to `body`; `used` is
  // how many bytes of `in` it took (all of them unless Done). Once it has
  // answered anything but More it takes nothing more.
  Step take(std::string_view in, std::string& body, std::size_t& used);

 private:
  enum class State { Size, Data, DataEnd, Trailer, Over };
  Step size_line(std::string_view line);

  std::size_t limit_;
  State state_ = State::Size;
  Step ended_ = Step::More;
  std::string line_;            // the line being gathered
  std::uint64_t left_ = 0;      // data bytes of the current chunk still to come
  std::size_t trailers_ = 0;    // bytes of the trailer section so far
};

}  // namespace http_gate
