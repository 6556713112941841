// POST /message: one JSON-RPC request of an agent whose event stream is
// open. The HTTP answer comes at once; the response goes on the stream of
// the client named by `sessionId`. A message for no open stream is refused
// (404) and not carried out, so no call runs whose answer nobody can read.
#include <httplib.h>

#include <exception>

#include <fmt/format.h>

#include "mcp/jsonrpc.hpp"
#include "mcp/server/handlers.hpp"
#include "mcp/server/message_lanes.hpp"
#include "mcp/tool_content.hpp"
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

// The tool that a tools/call names; empty for any other message.
std::string tool_name_of(const protocol::JsonRpcRequest& request) {
  if (request.method != "tools/call" || !request.params || !request.params->is_object()) return {};
  auto name = request.params->find("name");
  return name != request.params->end() && name->is_string() ? name->get<std::string>() : std::string();
}

// The tool that a tools/call asks for, when it is one that waits.
std::optional<std::string> waiting_tool_of(const protocol::JsonRpcRequest& request) {
  std::string name = tool_name_of(request);
  if (!waits_by_design(name)) return std::nullopt;
  return name;
}

nlohmann::json refused_call(const protocol::JsonRpcRequest& request, const std::string& text) {
  nlohmann::json failed = protocol::text_content(text);
  failed["isError"] = true;
  return protocol::to_json({.id = request.id, .result = std::move(failed)});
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
  // Messages are answered on the server's own lanes, never behind the CPU
  // pool's row work. A call that waits runs on the waiting calls' lane;
  // past their limit it is refused.
  MessageLanes& lanes = message_lanes_of(*state->registries);
  WaitingCalls& waiting = lanes.waiting;
  std::shared_ptr<WaitingSlot> slot;
  if (auto tool = waiting_tool_of(*request)) {
    auto taken = waiting.take();
    if (!taken) {
      if (!request->notification)
        state->send_to(client_id,
                       SsePayload::message(protocol::write_compact(refused_call(*request, too_many_waiting_text(*tool)))));
      res.status = 202;
      return;
    }
    slot = std::make_shared<WaitingSlot>(std::move(*taken));
  }
  const Lane lane = lane_of(request->method, tool_name_of(*request));
  auto task = [state, client_id, slot, request = std::move(*request)] {
    nlohmann::json answer = answer_of(state, request);
    if (!answer.is_null()) state->send_to(client_id, SsePayload::message(protocol::write_compact(answer)));
  };
  const bool queued = slot ? waiting.run(std::move(task)) : lanes.run(lane, std::move(task));
  if (!queued) return plain_refusal(res, 503, "The agent server is stopping");
  res.status = 202;
}

}  // namespace mcp::server
