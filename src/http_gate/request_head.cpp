/*
 * Finds where a request head ends, parses it strictly and writes it out again for the server
 * behind the gate. The caller first asks head_end for the length, then passes that prefix to
 * read_head, which returns either a RequestHead or a HeadFault with the status and text to answer.
 * Fields that decide framing are taken out of the field list on the way and become one Framing
 * value. server_head later states the body's length anew, so the server sees one plain length at
 * most, however the client framed the body.
 */
#include "http_gate/request_head.hpp"

#include <limits>

namespace http_gate {

namespace {

bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!is_tchar(c)) return false;
  return true;
}

// Visible bytes, obs-text, blanks and tabs: no control byte, no bare CR.
bool is_field_value(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// The unexpected value converts to any expected type with a HeadFault error, so the helpers and
// read_head can all return it directly.
std::unexpected<HeadFault> bad(std::string text) { return std::unexpected(HeadFault{400, std::move(text)}); }

// 1*DIGIT, saturated at UINT64_MAX.
std::optional<std::uint64_t> length_of(std::string_view v) {
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, so nothing wraps: 1844674407370955161 followed by
    // 5 gives exactly the maximum, followed by 6 it saturates. Once there, n stays there, and a
    // huge length still compares as over any smaller limit.
    n = n > (kMax - d) / 10 ? kMax : n * 10 + d;
  }
  return n;
}

// The request line: method SP target SP HTTP/1.x.
std::expected<void, HeadFault> read_request_line(std::string_view line, RequestHead& head) {
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  // Exactly two spaces are allowed: "GET /a b HTTP/1.1" has a third and is refused rather than
  // split by guess.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return bad("malformed request line");
  head.method = line.substr(0, a);
  head.target = line.substr(a + 1, b - a - 1);
  head.version = line.substr(b + 1);
  if (!is_token(head.method)) return bad("malformed request line");
  if (head.target.empty()) return bad("malformed request line");
  for (unsigned char c : head.target)
    if (c <= 0x20 || c == 0x7F) return bad("malformed request line");
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0") return bad("unsupported HTTP version");
  return {};
}

// Transfer-Encoding: chunked alone, once, and last.
std::expected<void, HeadFault> read_codings(const std::vector<std::string>& values, Framing& framing) {
  std::vector<std::string> codings;
  for (const std::string& v : values) {
    std::string_view rest = v;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = trim_ows(rest.substr(0, comma));
      // Empty list items are skipped, so ", chunked" counts as chunked alone.
      if (!item.empty()) codings.push_back(lower(item));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  if (codings.empty() || codings.back() != "chunked") return bad("Transfer-Encoding does not end with chunked");
  for (std::size_t i = 0; i + 1 < codings.size(); ++i)
    if (codings[i] == "chunked") return bad("chunked more than once in Transfer-Encoding");
  // By now chunked is last and single, so anything before it is another coding: "gzip, chunked"
  // gets 501 naming gzip, while "chunked, gzip" has already failed with 400.
  if (codings.size() > 1) return std::unexpected(HeadFault{501, "transfer coding not implemented: " + codings.front()});
  framing.kind = Framing::Kind::Chunked;
  return {};
}

}  // namespace

std::optional<std::string_view> RequestHead::field(std::string_view name) const {
  for (const Field& f : fields)
    if (same_name(f.name, name)) return std::string_view(f.value);
  return std::nullopt;
}

// Returns the offset just past the blank line, counting any leading blank lines, or npos while the
// head is incomplete. "GET / HTTP/1.1\r\n\r\n" gives 18. Line ends may be LF or CRLF, as in
// read_head.
std::size_t head_end(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;  // blank lines before the request
  for (std::size_t nl = bytes.find('\n', at); nl != std::string_view::npos; nl = bytes.find('\n', nl + 1)) {
    if (nl + 1 < bytes.size() && bytes[nl + 1] == '\n') return nl + 2;
    if (nl + 2 < bytes.size() && bytes[nl + 1] == '\r' && bytes[nl + 2] == '\n') return nl + 3;
  }
  return std::string_view::npos;
}

std::expected<RequestHead, HeadFault> read_head(std::string_view bytes) {
  while (!bytes.empty() && (bytes.front() == '\r' || bytes.front() == '\n')) bytes.remove_prefix(1);
  RequestHead head;
  std::vector<std::string> lengths, codings;
  bool first = true;
  std::size_t hosts = 0;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (auto r = read_request_line(line, head); !r) return std::unexpected(r.error());
      first = false;
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return bad("folded header line");
    const std::size_t colon = line.find(':');
    // A blank before the colon fails the token test, as does an empty name.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return bad("malformed header line");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (!is_field_value(value)) return bad("malformed header line");
    // Content-Length, Transfer-Encoding and Expect never enter the fields, so RequestHead::field
    // does not find them and server_head cannot repeat them beside its own length.
    if (same_name(name, "Content-Length")) {
      lengths.emplace_back(value);
    } else if (same_name(name, "Transfer-Encoding")) {
      codings.emplace_back(value);
    } else if (same_name(name, "Expect")) {
      if (same_name(value, "100-continue")) head.expects_continue = true;
    } else {
      if (same_name(name, "Host")) ++hosts;
      head.fields.push_back(Field{std::string(name), std::string(value)});
    }
  }
  if (first) return bad("malformed request line");
  if (hosts > 1) return bad("more than one Host");
  if (!codings.empty()) {
    if (!lengths.empty()) return bad("both Content-Length and Transfer-Encoding");
    if (head.version == "HTTP/1.0") return bad("Transfer-Encoding in an HTTP/1.0 request");
    if (auto r = read_codings(codings, head.framing); !r) return std::unexpected(r.error());
  } else if (!lengths.empty()) {
    auto n = length_of(lengths.front());
    if (!n) return bad("malformed Content-Length");
    // Repeats must match as text: "5" twice passes, "5" and "05" do not. A list such as "5, 5" in
    // one field already failed as malformed.
    for (const std::string& other : lengths)
      if (other != lengths.front()) return bad("differing Content-Length values");
    head.framing = Framing{Framing::Kind::Length, *n};
  }
  return head;
}

// No length means no Content-Length line at all, while 0 writes one. A chunked body that was read
// whole goes out with its decoded size.
std::string server_head(const RequestHead& head, std::optional<std::uint64_t> body_length) {
  std::string out = head.method + ' ' + head.target + ' ' + head.version + "\r\n";
  for (const Field& f : head.fields) out += f.name + ": " + f.value + "\r\n";
  if (body_length) out += "Content-Length: " + std::to_string(*body_length) + "\r\n";
  out += "\r\n";
  return out;
}

}  // namespace http_gate
