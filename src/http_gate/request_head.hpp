// The one reading of a request's head that both loopback servers share: the
// request line, the fields, and how the body is framed. Framing that could
// be read two ways (two lengths, a length beside chunks, a coding after
// chunked, a folded line) is refused here, so that the gate and the server
// behind it never disagree on where a request ends.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http_gate {

struct Framing {
  enum class Kind { None, Length, Chunked };
  Kind kind = Kind::None;
  std::uint64_t length = 0;  // Length: the announced bytes, UINT64_MAX for any number past it
};

struct Field {
  std::string name;  // as sent
  std::string value;  // without the white space around it
};

struct RequestHead {
  std::string method, target, version;
  // In order, without the framing fields (Content-Length, Transfer-Encoding)
  // and Expect, which the gate answers for.
  std::vector<Field> fields;
  Framing framing;
  bool expects_continue = false;  // Expect: 100-continue

  // The first value of the field `name` (any letter case).
  std::optional<std::string_view> field(std::string_view name) const;
};

// Why a head cannot be served: the status and the text of the answer.
struct HeadFault {
  int status;
  std::string text;
};

// Reads the head `bytes`, which ends with its empty line (CRLF or LF line
// ends; blank lines before the request line are skipped).
std::expected<RequestHead, HeadFault> read_head(std::string_view bytes);

// The head as the server behind the gate reads it: the request line, the
// fields, and `Content-Length: body_length` when it is given. Whatever the
// request framed, the server sees only a length it can trust.
std::string server_head(const RequestHead& head, std::optional<std::uint64_t> body_length);

// Where a head in `bytes` ends (just past its empty line), or npos.
std::size_t head_end(std::string_view bytes);

}  // namespace http_gate
