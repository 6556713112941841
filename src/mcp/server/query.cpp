/*
 * Splits a query string into pairs and decodes each half on its own. The split comes before the
 * decoding, so an escaped "&" or "=" (%26, %3D) stays part of its key or value.
 */
#include "mcp/server/query.hpp"

#include "util/hex_text.hpp"
#include "util/text.hpp"

namespace mcp::server {

std::string percent_decode(std::string_view component) {
  std::string bytes;
  bytes.reserve(component.size());
  for (std::size_t i = 0; i < component.size(); ++i) {
    char c = component[i];
    if (c == '%' && i + 2 < component.size()) {
      int hi = util::hex_digit(component[i + 1]), lo = util::hex_digit(component[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    // An escaped plus (%2B) was added above as a byte, so it stays a plus.
    bytes += c == '+' ? ' ' : c;
  }
  // Checked only once all bytes are joined, since one character may span several escapes, as in
  // %C3%A9.
  return util::to_valid_utf8(bytes);
}

std::vector<std::pair<std::string, std::string>> url_form_decoded(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    // "a=b=c" gives the value "b=c"; a piece without "=" gives an empty value.
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(percent_decode(key), percent_decode(value));
  }
  return pairs;
}

}  // namespace mcp::server
