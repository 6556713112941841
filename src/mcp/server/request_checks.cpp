/*
 * Decides from header values and the request target whether a request may pass. offered_token()
 * finds the token, in the header or else the query, and token_accepted() compares it with the
 * server's; the host and origin checks stand alone.
 */
#include "mcp/server/request_checks.hpp"

#include "mcp/server/query.hpp"
#include "util/loopback_authority.hpp"
#include "util/secret_compare.hpp"
#include "util/text.hpp"

namespace mcp::server {

namespace {

bool visible_ascii(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace

bool is_allowed_host(std::string_view host, std::uint16_t port) { return util::loopback::names_port(host, "", port); }

bool is_allowed_origin(std::string_view origin) {
  if (origin.empty() || !visible_ascii(origin)) return false;
  // The colon belongs to the prefix, so a longer host name that merely begins with "localhost"
  // does not match.
  return origin.starts_with("http://localhost:") || origin.starts_with("http://127.0.0.1:");
}

std::optional<OfferedToken> offered_token(std::optional<std::string_view> authorization, std::string_view target) {
  constexpr std::string_view kBearer = "Bearer ";
  // A header with other bytes or another scheme does not end the search: the query is still tried.
  if (authorization && visible_ascii(*authorization)) {
    if (authorization->starts_with(kBearer))
      return OfferedToken{std::string(util::trim(authorization->substr(kBearer.size()))), TokenSource::Header};
    // "Bearer " arrives as "Bearer": HTTP drops the blank at the end of a
    // header value. It still offers the empty token, which is refused.
    if (*authorization == kBearer.substr(0, kBearer.size() - 1)) return OfferedToken{"", TokenSource::Header};
  }
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  // Anything from a "#" on is cut off, so it cannot become part of the token.
  query = query.substr(0, query.find('#'));
  // The first "token" wins, even when empty: "token=x&token=y" offers "x".
  for (auto& [key, value] : url_form_decoded(query))
    if (key == "token") return OfferedToken{std::move(value), TokenSource::Query};
  return std::nullopt;
}

bool token_accepted(const std::optional<OfferedToken>& offered, std::string_view server_token) {
  return offered && util::secret::equal(offered->token, server_token);
}

}  // namespace mcp::server
