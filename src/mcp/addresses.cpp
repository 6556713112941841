/*
 * Each address is a fixed loopback URL with the port formatted in, and the token goes through
 * percent_encode, the one place where bytes are escaped.
 */
#include "mcp/addresses.hpp"

#include <fmt/format.h>

namespace mcp {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a plain char may be negative for bytes above 127 and would then index kHex
  // out of range; '+' is 0x2B, so it gives digits 2 and 11, "%2B".
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string sse_url(std::uint16_t port, std::string_view token) {
  return fmt::format("http://127.0.0.1:{}/sse?token={}", port, percent_encode(token));
}

std::string sse_url_without_token(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}/sse", port); }

std::string openapi_url(std::uint16_t port, std::string_view token) {
  return fmt::format("http://127.0.0.1:{}/openapi.json?token={}", port, percent_encode(token));
}

std::string message_endpoint(std::string_view client_id, std::optional<std::string_view> token) {
  std::string out = fmt::format("/message?sessionId={}", client_id);
  // Presence decides, not content: an empty token still appends "&token=".
  if (token) out += fmt::format("&token={}", percent_encode(*token));
  return out;
}

}  // namespace mcp
