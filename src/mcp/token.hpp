// The agent server's bearer token: which token a start uses (the
// environment, a fresh one at every start, or the stored one), minting a new
// one, and keeping it in the protected credential store across launches.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mcp {

inline constexpr const char* kTokenEnvVar = "TARNVALE_MCP_TOKEN";

// 32 random bytes in unpadded URL-safe Base64: 43 characters.
std::string generate_token();

// The token for the next start, first rule that applies: the environment
// variable, trimmed and not blank (never stored); a fresh token when the
// preferences ask for one at every start (not stored); the stored token,
// trimmed and not blank; else a fresh token, stored. A failure to store is
// reported on standard error and the token is used all the same.
std::string resolve_and_persist_mcp_token();

// Makes `token` the stored token.
std::expected<void, std::string> store_token(std::string_view token);

// Mints a token and stores it: the new token, or the storing error.
std::expected<std::string, std::string> regenerate_token();

}  // namespace mcp
