// Chunked bodies read in any pieces: where they end, what they hold, and
// what is refused.
#include <gtest/gtest.h>

#include <string>

#include "http_gate/chunked_body.hpp"

namespace {

using Step = http_gate::ChunkedBody::Step;

// The last step reported and what had been gathered by then. The rest stays empty unless the
// reader stopped with a step other than More.
struct Outcome {
  Step step;
  std::string body;
  std::string rest;  // bytes after the body
};

// Feeds `bytes` in pieces of `piece` bytes.
Outcome feed(const std::string& bytes, std::size_t piece, std::size_t limit = 1000) {
  http_gate::ChunkedBody chunks(limit);
  Outcome out{Step::More, {}, {}};
  // Moves on by what the reader says it used, not by the piece size, because a body may end in the
  // middle of a piece. For empty input the reader is never called and the step stays More.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::string_view in = std::string_view(bytes).substr(at, piece);
    std::size_t used = 0;
    out.step = chunks.take(in, out.body, used);
    at += used;
    if (out.step != Step::More) {
      out.rest = bytes.substr(at);
      break;
    }
    // A reader that wants more must have used the whole piece; otherwise bytes would be handed
    // over twice, or the loop would never advance.
    EXPECT_EQ(used, in.size());
  }
  return out;
}

// Sizes are hexadecimal: "A" announces 10 bytes, and "3e9" is 1001, one past the default limit of
// 1000, so it is refused before any data arrives. The 17-digit size is 2 to the power of 64, which
// would wrap to 0 in a 64-bit count.
TEST(ChunkedBody, ReadsTheSameInAnyPieces) {
  struct Case {
    const char* what;
    std::string bytes;
    Step step;
    std::string body;
    std::string rest;
  } cases[] = {
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\nGET", Step::Done, "abcde", "GET"},
      {"hex sizes, extensions and trailers", "A;x=1\r\n0123456789\r\n0 ;end\r\nT: v\r\n\r\n", Step::Done, "0123456789", ""},
      {"not yet ended", "3\r\nabc\r\n", Step::More, "abc", ""},
      {"past the limit by a size line", "3e9\r\n", Step::TooLong, "", ""},
      {"a size past 64 bits", "10000000000000000\r\n", Step::TooLong, "", ""},
      {"no digits", "\r\n", Step::Broken, "", ""},
      {"not hexadecimal", "g\r\n", Step::Broken, "", ""},
      {"a bare LF after the size", "3\nabc\r\n0\r\n\r\n", Step::Broken, "", ""},
      {"data longer than its size", "3\r\nabcd\r\n0\r\n\r\n", Step::Broken, "abc", ""},
      {"an extension of 100 KB", "1;" + std::string(100000, 'e') + "\r\na\r\n0\r\n\r\n", Step::Broken, "", ""},
      {"trailers past their bound", "0\r\n" + std::string(20000, 't') + "\r\n\r\n", Step::Broken, "", ""},
  };
  for (const Case& c : cases) {
    // Single bytes split every line end and size, 7 bytes cut at shifting places, and the largest
    // piece passes each case in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      Outcome o = feed(c.bytes, piece);
      EXPECT_EQ(o.step, c.step) << c.what << " in pieces of " << piece;
      // For a refused body only the step is compared, not the data gathered before the refusal.
      if (c.step == Step::Done || c.step == Step::More) {
        EXPECT_EQ(o.body, c.body) << c.what;
      }
      if (c.step == Step::Done) {
        EXPECT_EQ(o.rest, c.rest) << c.what;
      }
    }
  }
}

TEST(ChunkedBody, TheLimitCountsTheDataAsItArrives) {
  const std::string body = "5\r\naaaaa\r\n5\r\nbbbbb\r\n0\r\n\r\n";
  // The two chunks hold 10 data bytes, and size lines and line ends do not count. A limit of 10 is
  // therefore just enough, while with 9 the second chunk goes over.
  EXPECT_EQ(feed(body, 3, 10).step, Step::Done);
  EXPECT_EQ(feed(body, 3, 9).step, Step::TooLong);
}

}  // namespace
