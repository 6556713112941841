// The agent server's HTTP surface: the seven routes and the layers in front
// of them. Every request is checked in this order: Host (403), Origin when
// sent (403), OPTIONS answered at once (200), the bearer token (401), then a
// path outside the table (404) or a listed path with another method (405).
#pragma once

#include <cstddef>
#include <memory>

#include "mcp/state.hpp"

namespace httplib {
class Server;
}

namespace mcp::server {

// Bodies that handlers read whole are refused beyond this (413), counted as
// they arrive, chunked ones too.
inline constexpr std::size_t kMaxBodyBytes = 2u << 20;

// A server with the routes and checks installed over a shared copy of the
// state; not yet bound.
std::unique_ptr<httplib::Server> build_router(McpState state);

}  // namespace mcp::server
