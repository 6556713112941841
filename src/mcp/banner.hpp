// The console banner of MCP server mode: the server's addresses, the token,
// how agents authenticate, and set-up snippets for three kinds of client.
// Written to standard output once the server listens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mcp {

std::string banner_text(std::uint16_t port, std::string_view token);
void print_banner(std::uint16_t port, std::string_view token);

}  // namespace mcp
