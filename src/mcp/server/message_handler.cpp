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
  // pool's row work: each tool call on the lane its tool's entry names. A
  // call that waits runs on the waiting calls' lane; past their limit it is
  // refused.
  MessageLanes& lanes = message_lanes_of(*state->registries);
  const std::string tool = tool_name_of(*request);
  const ToolLane lane = lane_of(request->method, tool);
  std::shared_ptr<WaitingSlot> slot;
  if (lane == ToolLane::Wait) {
    auto taken = lanes.waiting.take();
    if (!taken) {
      if (!request->notification)
        state->send_to(client_id,
                       SsePayload::message(protocol::write_compact(refused_call(*request, too_many_waiting_text(tool)))));
      res.status = 202;
      return;
    }
    slot = std::make_shared<WaitingSlot>(std::move(*taken));
  }
  bool queued = false;
  if (lane == ToolLane::Quick) {
    queued = lanes.run_quick([state, client_id, request = std::move(*request)] {
      nlohmann::json answer = answer_of(state, request);
      if (!answer.is_null()) state->send_to(client_id, SsePayload::message(protocol::write_compact(answer)));
    });
  } else {
    // The call sees its stop flag in its own copy of the state. The answer
    // of a client that has gone is lost on the way.
    auto call_state = std::make_shared<McpState>(*state);
    call_state->call_stop = lanes.stops.begin(client_id);
    StopFlag stop = call_state->call_stop;
    auto task = [&lanes, call_state, client_id, slot, request = std::move(*request)] {
      nlohmann::json answer = answer_of(call_state, request);
      lanes.stops.end(client_id, call_state->call_stop);
      if (!answer.is_null()) call_state->send_to(client_id, SsePayload::message(protocol::write_compact(answer)));
    };
    queued = slot ? lanes.waiting.run(std::move(task)) : lanes.run_call(lane, client_id, stop, std::move(task));
    if (!queued) lanes.stops.end(client_id, stop);
  }
  if (!queued) return plain_refusal(res, 503, "The agent server is stopping");
  res.status = 202;
}

}  // namespace mcp::server
