// POST /message: one JSON-RPC request of an agent whose event stream is
// open. The HTTP answer comes at once; the response goes on the stream of
// the client named by `sessionId`. A message for no open stream is refused
// (404) and not carried out, so no call runs whose answer nobody can read.
#include <httplib.h>

#include <exception>

#include <fmt/format.h>

#include "mcp/jsonrpc.hpp"
#include "mcp/server/handlers.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "util/text.hpp"

namespace mcp::server {

namespace {

bool client_is_open(const McpState& state, const std::string& client_id) {
  if (client_id.empty()) return false;
  auto clients = state.clients->lock_even_if_poisoned();
  return clients->contains(client_id);
}

void plain_refusal(httplib::Response& res, int status, std::string text) {
  res.status = status;
  res.set_content(std::move(text), "text/plain; charset=utf-8");
}

// The response of one request, or the -32603 error when building it failed.
nlohmann::json answer_of(const SharedState& state, const protocol::JsonRpcRequest& request) {
  try {
    return tools::dispatch(state, request);
  } catch (const std::exception& e) {
    return protocol::to_json({.id = request.id,
                              .error = protocol::RpcError{protocol::kInternalError,
                                                          fmt::format("Internal error: {}", e.what()), std::nullopt}});
  }
}

}  // namespace

void message_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  const std::string client_id = req.has_param("sessionId") ? req.get_param_value("sessionId") : std::string();
  if (!client_is_open(*state, client_id)) return plain_refusal(res, 404, "Unknown sessionId");
  if (!util::is_valid_utf8(req.body))
    return plain_refusal(res, 400, "Request body didn't contain valid UTF-8: invalid utf-8 sequence");

  auto request = protocol::read_request(req.body);
  if (!request) {
    state->send_to(client_id, SsePayload::message(protocol::write_compact(protocol::parse_error_response(request.error()))));
    res.status = 200;
    return;
  }
  auto task = [state, client_id, request = std::move(*request)] {
    nlohmann::json answer = answer_of(state, request);
    if (!answer.is_null()) state->send_to(client_id, SsePayload::message(protocol::write_compact(answer)));
  };
  if (!state->pool->submit(std::move(task))) return plain_refusal(res, 503, "The agent server is stopping");
  res.status = 202;
}

}  // namespace mcp::server
