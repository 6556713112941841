// The addresses of a running agent server, built from its port and token.
// The token always goes into an address percent-encoded, so a token from
// the environment that holds "+", "&" or blanks reaches the server intact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~")
// as "%XX" with upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// http://127.0.0.1:{port}/sse?token={token}
std::string sse_url(std::uint16_t port, std::string_view token);
// http://127.0.0.1:{port}/sse
std::string sse_url_without_token(std::uint16_t port);
// http://127.0.0.1:{port}/openapi.json?token={token}
std::string openapi_url(std::uint16_t port, std::string_view token);

// The address an event stream announces: /message?sessionId={id}, and
// &token={token} for a stream that presented its token in the query (such
// a client cannot add a header to its posts either).
std::string message_endpoint(std::string_view client_id, std::optional<std::string_view> token);

}  // namespace mcp
