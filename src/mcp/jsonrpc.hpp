// The JSON-RPC 2.0 records of the agent protocol: one request read from the
// body of a POST to /message, and the response written back on the agent's
// event stream (keys in ascending order, compact, never failing to write).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp::protocol {

inline constexpr std::int32_t kParseError = -32700;
inline constexpr std::int32_t kMethodNotFound = -32601;
inline constexpr std::int32_t kInternalError = -32603;

struct JsonRpcRequest {
  std::string jsonrpc;
  std::optional<nlohmann::json> id;      // a null id counts as absent
  std::string method;
  std::optional<nlohmann::json> params;  // null params count as absent
  // No "id" member at all: a notification, carried out and never answered.
  bool notification = false;
};

struct RpcError {
  std::int32_t code = 0;
  std::string message;
  std::optional<nlohmann::json> data;
};

struct JsonRpcResponse {
  std::optional<nlohmann::json> id;
  std::optional<nlohmann::json> result;
  std::optional<RpcError> error;
};

// Reads one request: exactly one JSON object with white space around it.
// Errors are the reader's texts ("missing field `method` at line 1 column 2").
std::expected<JsonRpcRequest, std::string> read_request(std::string_view body);

nlohmann::json to_json(const JsonRpcResponse& response);

// The -32700 answer to a body that is not a request: "id" null.
nlohmann::json parse_error_response(const std::string& reader_error);

// Compact JSON text; invalid UTF-8 inside texts is replaced, so writing
// cannot fail.
std::string write_compact(const nlohmann::json& value);

}  // namespace mcp::protocol
