// The one reading of request heads: what it takes, what it refuses, and the
// head the server behind the gate is given.
#include <gtest/gtest.h>

#include <string>

#include "http_gate/request_head.hpp"

namespace {

using http_gate::Framing;
using Kind = Framing::Kind;

// Builds a head that is valid unless the arguments spoil it. Each field passed in must bring its
// own line end, as the empty line that closes the head is added right after them. A Host is
// already present, so a case that adds another one has two.
std::string head(std::string fields, std::string line = "POST /tools/x HTTP/1.1") {
  return line + "\r\nHost: 127.0.0.1:1\r\n" + fields + "\r\n";
}

// Most refusals are 400; 501 is kept for an unknown coding that comes before a final "chunked".
// Repeated lengths are taken only when they agree, and a length too large for 64 bits becomes
// UINT64_MAX instead of wrapping round to a small number. The case with a NUL passes its length of
// 10 explicitly, because a string built from the bare literal would stop at the NUL.
TEST(RequestHead, FramingIsReadOneWayOrRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    int status;  // 0: taken
    // The defaults describe a head without a body, so refused cases need to give only their
    // status.
    Kind kind = Kind::None;
    std::uint64_t length = 0;
  } cases[] = {
      {"no body", head(""), 0},
      {"a length", head("Content-Length: 12\r\n"), 0, Kind::Length, 12},
      {"a length with blanks around it", head("Content-Length:  12 \r\n"), 0, Kind::Length, 12},
      {"the same length twice", head("Content-Length: 5\r\ncontent-length: 5\r\n"), 0, Kind::Length, 5},
      {"a length past 64 bits", head("Content-Length: 99999999999999999999999\r\n"), 0, Kind::Length, UINT64_MAX},
      {"chunked", head("Transfer-Encoding: chunked\r\n"), 0, Kind::Chunked},
      {"chunked in capitals", head("Transfer-Encoding: CHUNKED\r\n"), 0, Kind::Chunked},
      {"LF line ends", "POST / HTTP/1.1\nHost: a\nContent-Length: 3\n\n", 0, Kind::Length, 3},
      {"blank lines before the request", "\r\n\r\n" + head("Content-Length: 1\r\n"), 0, Kind::Length, 1},
      {"differing lengths", head("Content-Length: 0\r\nContent-Length: 40\r\n"), 400},
      {"a signed length", head("Content-Length: +40\r\n"), 400},
      {"a length list", head("Content-Length: 4, 4\r\n"), 400},
      {"an empty length", head("Content-Length: \r\n"), 400},
      {"a length beside chunks", head("Content-Length: 40\r\nTransfer-Encoding: chunked\r\n"), 400},
      {"xchunked", head("Transfer-Encoding: xchunked\r\n"), 400},
      {"chunked, then identity", head("Transfer-Encoding: chunked, identity\r\n"), 400},
      {"chunked twice", head("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"), 400},
      {"an unknown coding before chunked", head("Transfer-Encoding: gzip, chunked\r\n"), 501},
      {"an empty coding", head("Transfer-Encoding: \r\n"), 400},
      {"chunks in HTTP/1.0", head("Transfer-Encoding: chunked\r\n", "POST / HTTP/1.0"), 400},
      {"a folded coding", head("Transfer-Encoding:\r\n chunked\r\n"), 400},
      {"any folded line", head("X-A: b\r\n\tc\r\n"), 400},
      {"a blank before the colon", head("Transfer-Encoding : chunked\r\n"), 400},
      {"a line without a colon", head("Transfer-Encoding chunked\r\n"), 400},
      {"a bare CR in a value", head("X-A: b\rc\r\n"), 400},
      {"a NUL in a value", head(std::string("X-A: b\0c\r\n", 10)), 400},
      {"two Hosts", head("Host: 127.0.0.1:2\r\n"), 400},
      {"two blanks in the request line", head("", "POST  / HTTP/1.1"), 400},
      {"no version", head("", "POST /"), 400},
      {"another version", head("", "POST / HTTP/2.0"), 400},
      {"a control byte in the target", head("", "POST /a\x01 HTTP/1.1"), 400},
  };
  for (const Case& c : cases) {
    auto h = http_gate::read_head(c.bytes);
    // A refusal must carry a text as well as its status. There is no head to look at afterwards,
    // so the framing checks are skipped.
    if (c.status) {
      ASSERT_FALSE(h) << c.what;
      EXPECT_EQ(h.error().status, c.status) << c.what;
      EXPECT_FALSE(h.error().text.empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(h) << c.what << ": " << h.error().text;
    EXPECT_EQ(h->framing.kind, c.kind) << c.what;
    // For chunked framing the expected length stays 0, since the size is not known from the head.
    EXPECT_EQ(h->framing.length, c.length) << c.what;
  }
}

// The request's own Transfer-Encoding and Expect are taken out while the head is read, and the
// wish to continue is kept as a flag. The head passed on then gets a length only from the caller,
// so the server cannot frame the body differently from the gate.
TEST(RequestHead, TheServerSeesOnlyTheLengthTheGateVouchesFor) {
  auto h = http_gate::read_head(
      "POST /ipc/x?token=a HTTP/1.1\r\nHost: 127.0.0.1:1\r\nTransfer-Encoding: chunked\r\nExpect: 100-Continue\r\n"
      "Authorization: Bearer t\r\n\r\n");
  ASSERT_TRUE(h) << h.error().text;
  EXPECT_TRUE(h->expects_continue);
  // Names are matched without regard to case: the request spells this field with a capital.
  EXPECT_EQ(h->field("authorization").value_or(""), "Bearer t");
  EXPECT_FALSE(h->field("Transfer-Encoding"));
  // The 7 stands for the size of the body once its chunks have been read; it is written as a new
  // last field.
  EXPECT_EQ(http_gate::server_head(*h, 7),
            "POST /ipc/x?token=a HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization: Bearer t\r\nContent-Length: 7\r\n\r\n");
  // Without a length no Content-Length is written at all, which differs from writing a length of
  // 0.
  EXPECT_EQ(http_gate::server_head(*h, std::nullopt),
            "POST /ipc/x?token=a HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization: Bearer t\r\n\r\n");
}

// The end is the offset just past the empty line, where the body or the next request begins. In
// the first case the lines take 16, 9 and 2 bytes, which gives 27; with bare LF ends they take 15,
// 8 and 1, which gives 24. Blank lines before the request count towards the offset but do not end
// the head: 4 + 16 + 2 is 22. Until the closing empty line has arrived the answer is npos, also
// when there are only blank lines so far.
TEST(RequestHead, AHeadEndsAtItsFirstEmptyLine) {
  struct Case {
    std::string bytes;
    std::size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET", 27},
      {"GET / HTTP/1.1\nHost: a\n\nrest", 24},
      {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", 22},
      {"GET / HTTP/1.1\r\nHost: a\r\n", std::string::npos},
      {"\r\n\r\n", std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(http_gate::head_end(c.bytes), c.end) << c.bytes;
}

}  // namespace
