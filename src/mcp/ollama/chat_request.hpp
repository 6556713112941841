// The records of the chat routes: the request body that both chat routes
// read (with the framework-style refusals 415, 400 and 422), the answer of
// a finished turn and one executed tool call.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp::ollama {

inline constexpr std::uint64_t kDefaultMaxIterations = 15;

struct ChatMessage {
  std::string role;
  std::optional<std::string> content;
};

struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  std::optional<std::string> session_id;
  std::optional<std::vector<std::string>> allowed_tools;
  std::optional<std::string> ollama_url;
  std::optional<std::uint64_t> max_iterations;
  std::optional<std::string> system;
  std::optional<std::string> system_append;
};

struct ToolCallRecord {
  std::string tool;
  nlohmann::json args;
  std::string result;
};

struct ChatResponse {
  std::string content;
  std::string model;
  std::vector<ToolCallRecord> tool_calls_made;
};

// {content, iterations, model, tool_calls_made}, keys in ascending order.
nlohmann::json to_json(const ChatResponse& response);

struct Refusal {
  int status;
  std::string text;
};

// Reads a chat body as the framework would: 415 when the content type is
// not JSON, 400 when the body is not one JSON value, 422 (with the path of
// the value that failed) when it does not fit the record.
std::expected<ChatRequest, Refusal> read_chat_request(std::string_view content_type, std::string_view body);

// application/json (parameters allowed) or application/{...}+json.
bool declares_json(std::string_view content_type);

}  // namespace mcp::ollama
