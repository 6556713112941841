// The checks every request to the agent server passes, in this order: the
// Host must name our loopback port, an Origin when sent must be one of the
// local pages, and the bearer token (header first, else the "token" query
// parameter) must be the server's. Pure functions over header values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcp::server {

// Host is "127.0.0.1:{port}" or "localhost:{port}".
bool is_allowed_host(std::string_view host, std::uint16_t port);

// Pages served over http from this machine: "http://localhost:" or
// "http://127.0.0.1:" and anything after the colon. The interface's own
// page is one of them. A value with a byte outside tab and 0x20-0x7E never is.
bool is_allowed_origin(std::string_view origin);

enum class TokenSource { Header, Query };

struct OfferedToken {
  std::string token;
  TokenSource source;
};

// The token a request offers: the first Authorization header when it is
// visible ASCII and begins "Bearer " (the rest, trimmed, even when empty;
// a bare "Bearer" offers the empty token);
// else the first "token" parameter of the target's query; else none.
std::optional<OfferedToken> offered_token(std::optional<std::string_view> authorization, std::string_view target);

// Accepted only when a token is offered, is not empty, and equals the
// server's in constant time.
bool token_accepted(const std::optional<OfferedToken>& offered, std::string_view server_token);

}  // namespace mcp::server
