// The conversation history of agent tool calls: for the call's history
// session, the tool-call entry before the tool runs and the result or
// failure entry after it, written to the session's history file and kept
// as the last 500 rows of the tree's history node.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/tools/routing.hpp"

namespace mcp::tools::history_hook {

inline constexpr std::size_t kMaxNodeRows = 500;

// One append: rotation at 32 MiB, one JSON line; problems go to standard error.
void append_entry(const std::filesystem::path& path, std::uint64_t line, const std::string& text);
std::string compact_args(const nlohmann::json& arguments);
std::string summarise_result(const nlohmann::json& result);
// "tarnvale_llmhistory" in the user's private temporary folder.
std::filesystem::path fallback_history_dir();

// What one call keeps between its two entries.
struct PendingCall {
  std::string session_id;
  std::optional<std::string> tool_line;
};

// Before the tool runs; nothing when the switch is off or the session is
// not open.
std::optional<PendingCall> before_call(const McpState& state, const std::optional<std::string>& session_id,
                                       const std::string& name, const nlohmann::json& arguments);
void after_call(const McpState& state, const PendingCall& call, const std::string& name, const ToolResult& answer);

}  // namespace mcp::tools::history_hook
