// The wire form of an agent's event stream: events as the server-sent-event
// format writes them, the keep-alive comment, and the client ids.
#pragma once

#include <chrono>
#include <string>

#include "mcp/client_queue.hpp"

namespace mcp::server {

// A stream that wrote nothing for this long writes a keep-alive comment.
inline constexpr std::chrono::seconds kKeepAliveAfter{15};
inline constexpr const char* kKeepAlive = ":\n\n";

// "event: endpoint\ndata: {address}\n\n", or "data: {json}\n\n"; a text
// with line feeds gets one data line per piece.
std::string event_text(const SsePayload& payload);

// A random version-4 UUID: 36 lower-case hexadecimal digits and hyphens.
std::string new_client_id();

}  // namespace mcp::server
