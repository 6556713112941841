// The conversation history of agent tool calls: for the call's history
// session, the tool-call entry before the tool runs and the result or
// failure entry after it, written to the session's history file and kept
// as the last 500 rows of the tree's history node.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tools/routing.hpp"

namespace mcp::tools::history_hook {

inline constexpr std::size_t kMaxNodeRows = 500;

// One append: rotation at 32 MiB, one JSON line; problems go to standard error.
void append_entry(const std::filesystem::path& path, std::uint64_t line, const std::string& text);
// "[{role}] {text}" with the text cut to at most 300 bytes ("user", "assistant").
void append_chat_message(const std::filesystem::path& path, std::uint64_t line, std::string_view role,
                         std::string_view text);
std::string compact_args(const nlohmann::json& arguments);
std::string summarise_result(const nlohmann::json& result);
// "tarnvale_llmhistory" in the user's private temporary folder, the private
// folder made or checked first; nothing (and a line on standard error) when
// it cannot be had.
std::optional<std::filesystem::path> history_dir();

// A chat turn begins for the session: its history node and file are made
// sure of (every turn), the path recorded, replacing an earlier one, and
// nothing announced yet. Nothing when the session is not open.
std::optional<std::filesystem::path> start_turn(const McpState& state, const std::string& session_id);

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
