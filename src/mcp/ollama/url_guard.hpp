// Keeps the chat assistant's model server on this machine: decides from the
// text of a base address alone (no lookup, no connection) whether its host
// is a loopback or unspecified address or a name of the local machine, and
// takes the same decision on libcurl's own parse of the text, so that the
// host libcurl would contact is the host that was checked.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mcp {
struct McpState;
}

namespace mcp::ollama {

// Plain HTTP to the loopback host name at Ollama's port, no trailing slash.
inline constexpr const char* kDefaultOllamaUrl = "http://localhost:11434";

// The guard as a pure function of the allow-other-hosts flag and the text.
// With the flag set every text passes. Otherwise the text must hold "://",
// parse as an http or https URL, and both the host found by reading the
// text and the host libcurl reads from it must be local.
std::expected<void, std::string> check_ollama_url(bool allow_other_hosts, std::string_view url);

// The guard over the server's flag.
std::expected<void, std::string> validate_ollama_url(const McpState& state, std::string_view url);

// True for "localhost", names ending ".localhost", 127.0.0.0/8, 0.0.0.0,
// "::", "::1" and the IPv4-mapped form of 127.0.0.0/8 (host already
// lower-cased, without brackets).
bool is_local_host(std::string_view host);

// The text with any user information of its address replaced by "***", for
// every message that quotes a URL.
std::string redact_url(std::string_view url);

}  // namespace mcp::ollama
