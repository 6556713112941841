// Whether a Host or Origin value names one of our loopback servers: the
// address 127.0.0.1 or the name localhost with the server's port, compared
// exactly. Both the page's bridge and the agent server refuse other names.
#pragma once

#include <cstdint>
#include <string_view>

namespace util::loopback {

// `value` equals `{prefix}127.0.0.1:{port}` or `{prefix}localhost:{port}`;
// the prefix is "" for a Host header and the scheme with "://" for an Origin.
bool names_port(std::string_view value, std::string_view prefix, std::uint16_t port);

}  // namespace util::loopback
