/*
 * Turns a request body into a JsonRpcRequest and a response record into JSON text. read_request
 * parses the body, checks it member by member and converts id and params through plain; its error
 * text is what parse_error_response takes. to_json builds an answer and write_compact turns it
 * into text.
 */
#include "mcp/jsonrpc.hpp"

#include "util/json_reader.hpp"

namespace mcp::protocol {

namespace {

// Converts by writing the value out and parsing it again; the replace handler keeps dump from
// throwing on invalid UTF-8.
nlohmann::json plain(const util::json::Json& ordered) {
  // Objects become sorted maps; scalars and arrays keep their values.
  return nlohmann::json::parse(ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::expected<JsonRpcRequest, std::string> read_request(std::string_view body) {
  auto doc = util::json::parse(body);
  if (!doc) return std::unexpected(doc.error());
  util::json::ObjectReader reader(doc->root(), &*doc, "JsonRpcRequest");
  if (auto bad = reader.check({"jsonrpc", "id", "method", "params"})) return std::unexpected(*bad);
  JsonRpcRequest request;
  auto jsonrpc = reader.required<std::string>("jsonrpc");
  if (!jsonrpc) return std::unexpected(jsonrpc.error());
  request.jsonrpc = std::move(*jsonrpc);
  auto method = reader.required<std::string>("method");
  if (!method) return std::unexpected(method.error());
  request.method = std::move(*method);
  const auto* id = reader.get("id");
  // Taken from the member's presence, so "id": null leaves request.id empty and yet is not a
  // notification.
  request.notification = id == nullptr;
  if (id && !id->is_null()) request.id = plain(*id);
  if (const auto* params = reader.get("params"); params && !params->is_null()) request.params = plain(*params);
  return request;
}

nlohmann::json to_json(const JsonRpcResponse& response) {
  nlohmann::json out = nlohmann::json::object();
  out["jsonrpc"] = "2.0";
  // Absent parts are left out rather than written as null.
  if (response.id) out["id"] = *response.id;
  if (response.result) out["result"] = *response.result;
  if (response.error) {
    nlohmann::json error = {{"code", response.error->code}, {"message", response.error->message}};
    if (response.error->data) error["data"] = *response.error->data;
    out["error"] = std::move(error);
  }
  return out;
}

nlohmann::json parse_error_response(const std::string& reader_error) {
  nlohmann::json out = to_json({.error = RpcError{kParseError, "Parse error: " + reader_error, std::nullopt}});
  // Set afterwards, because to_json omits an empty id.
  out["id"] = nullptr;
  return out;
}

std::string write_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mcp::protocol
