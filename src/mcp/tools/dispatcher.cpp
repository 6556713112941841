/*
 * Answers JSON-RPC requests and carries out the tool calls among them. dispatch handles the
 * handshake, ping and tool list itself and passes tools/call to call_tool, which finds the
 * session, brackets the work with history entries and runs the routed handler. Failures travel as
 * the error half of ToolResult until dispatch wraps them as results marked isError; an unknown
 * method becomes a JSON-RPC error instead. Calls share the context behind a lock: set_context
 * writes its active session, and resolve_session_id falls back to it.
 */
#include "mcp/tools/dispatcher.hpp"

#include <fmt/format.h>

#include "mcp/tool_content.hpp"
#include "mcp/tools/catalogue.hpp"
#include "mcp/tools/history_hook.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp::tools {

namespace {

using Json = nlohmann::json;
using regex_analysis::session::SharedSessions;

constexpr const char* kNoContext = "No session_id and no active context. Call set_context first.";
constexpr const char* kNoSessions = "No sessions open in Sablemoor. Open a log file first.";
constexpr const char* kSeveralSessions =
    "Missing session_id \u2014 multiple sessions are open. Call list_sessions to see them, then pass the correct "
    "session_id.";
constexpr const char* kSetContextNote =
    "IMPORTANT: this writes to a PROCESS-GLOBAL context that every MCP client shares \u2014 REST callers SHOULD pass "
    "session_id explicitly in each tool body rather than relying on this. SSE clients can rely on it within a "
    "single connection. If you are seeing get_context return null right after this call, you are using REST and "
    "another client cleared it; pass session_id explicitly going forward.";
constexpr const char* kGetContextNote =
    "This context is shared across ALL MCP clients connected to this Sablemoor process. REST callers should pass "
    "session_id in each tool body for predictable behaviour; SSE clients can rely on set_context within their "
    "session.";

// A session_id that is not text counts as absent and not as an error, so {"session_id": 7} falls
// back like no id at all. The object test also covers the null that call_tool passes when a call
// has no arguments.
std::optional<std::string> text_session_id(const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find("session_id");
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// An explicit id wins and the context is not even locked. The id is returned without checking that
// such a session is open.
std::expected<std::string, std::string> resolve_session_id(const McpState& state, const Json& arguments) {
  if (auto id = text_session_id(arguments)) return *id;
  std::optional<std::string> active;
  {
    auto context = state.context->lock();
    if (!context) return std::unexpected(context.error());
    // The id is copied out so that the context's lock ends with this block.
    active = (*context)->active_session;
  }
  if (active) return *active;
  return std::unexpected(std::string(kNoContext));
}

ToolResult set_context(const McpState& state, const Json& arguments) {
  SharedSessions* sessions = sessions_of(state);
  std::string candidate;
  if (auto id = text_session_id(arguments)) {
    candidate = *id;
  } else {
    // Without an id the choice must be unambiguous: one open session is taken, none or several is
    // an error. With no session store the list stays empty and gives the same answer as no open
    // sessions.
    std::vector<std::pair<std::string, std::string>> open;
    if (sessions) {
      auto lock = sessions->lock_for_command();
      if (!lock) return std::unexpected(lock.error());
      open = (*lock)->list_sessions();
    }
    if (open.empty()) return std::unexpected(std::string(kNoSessions));
    if (open.size() > 1) return std::unexpected(std::string(kSeveralSessions));
    candidate = open.front().first;
  }
  // An id picked from the list is looked up as well, because the sessions were unlocked in between
  // and the session may have been closed. The lock ends before the context is locked, so the two
  // are not held together here.
  bool found = false;
  if (sessions) {
    auto lock = sessions->lock_for_command();
    if (!lock) return std::unexpected(lock.error());
    found = (*lock)->get_session(candidate) != nullptr;
  }
  if (!found) return std::unexpected(fmt::format("Session '{}' not found", candidate));
  {
    auto context = state.context->lock();
    if (!context) return std::unexpected(context.error());
    (*context)->active_session = candidate;
  }
  Json answer = Json::object();
  answer["active_session"] = candidate;
  answer["message"] = fmt::format("Context set to session '{}'. \n{}", candidate, kSetContextNote);
  return protocol::json_content(answer);
}

ToolResult get_context(const McpState& state) {
  auto context = state.context->lock();
  if (!context) return std::unexpected(context.error());
  Json answer = Json::object();
  answer["active_session"] = optional_text((*context)->active_session);
  answer["selected_node_id"] = optional_text((*context)->selected_node_id);
  answer["selected_session_id"] = optional_text((*context)->selected_session_id);
  answer["selected_capture_ref"] = optional_text((*context)->selected_capture_ref);
  answer["note"] = kGetContextNote;
  return protocol::json_content(answer);
}

ToolResult call_tool(const StatePtr& state, const std::optional<Json>& params) {
  if (!params) return std::unexpected(std::string("Missing params"));
  std::string name;
  {
    auto it = params->is_object() ? params->find("name") : params->end();
    if (!params->is_object() || it == params->end() || !it->is_string())
      return std::unexpected(std::string("Missing tool name"));
    name = it->get<std::string>();
  }
  // A call without arguments goes on with a JSON null, not an empty object, so code reading the
  // arguments has to cope with a value that is no object.
  Json arguments = nullptr;
  if (auto it = params->find("arguments"); it != params->end()) arguments = *it;

  // Failing to find a session is no error at this point, as the history hook also accepts a call
  // without one. This happens before routing, so unknown tools pass through the hook too.
  std::optional<std::string> history_session;
  if (auto resolved = resolve_session_id(*state, arguments)) history_session = std::move(*resolved);
  const auto pending = history_hook::before_call(*state, history_session, name, arguments);
  // A call that was stopped (its caller gone, its session or node removed)
  // records nothing.
  auto finish = [&](ToolResult answer) {
    // The handler's answer is complete before this runs, because it is the argument of finish. A
    // state without call_stop counts as not stopped.
    if (pending && !(state->call_stop && state->call_stop->load())) history_hook::after_call(*state, *pending, name, answer);
    return answer;
  };

  const ToolRoute* route = find_route(name);
  if (!route) return finish(std::unexpected(fmt::format("Unknown tool: {}", name)));
  // The context tools skip session resolution; otherwise set_context would demand the active
  // session it is there to set.
  if (route->receives == ArgumentSet::Context)
    return finish(name == "set_context" ? set_context(*state, arguments) : get_context(*state));
  std::string session_id;
  if (route->receives == ArgumentSet::S) {
    // No session: the call ends here, without a result entry.
    auto resolved = resolve_session_id(*state, arguments);
    if (!resolved) return std::unexpected(resolved.error());
    session_id = std::move(*resolved);
  }
  // The session is resolved first, so a routed tool without a handler that works on a session
  // reports a missing session before it reports being unavailable.
  if (!route->run) return finish(std::unexpected(not_available_text(name)));
  return finish(route->run(state, session_id, arguments));
}

// Wraps name and arguments as request params so that such calls take the same path as those from
// clients, history included.
ToolResult call_tool_by_name(const StatePtr& state, const std::string& name, const Json& arguments) {
  Json params = Json::object();
  params["arguments"] = arguments;
  params["name"] = name;
  return call_tool(state, params);
}

Json dispatch(const StatePtr& state, const protocol::JsonRpcRequest& request) {
  protocol::JsonRpcResponse response{.id = request.id};
  const std::string& method = request.method;
  if (method == "initialize") {
    Json capabilities = Json::object();
    capabilities["tools"] = Json::object();
    Json info = Json::object();
    info["name"] = kServerName;
    info["version"] = kServerVersion;
    Json result = Json::object();
    result["capabilities"] = std::move(capabilities);
    result["protocolVersion"] = kProtocolVersion;
    result["serverInfo"] = std::move(info);
    response.result = std::move(result);
  } else if (method == "notifications/initialized") {
    return nullptr;
  } else if (method == "ping") {
    response.result = Json::object();
  } else if (method == "tools/list") {
    Json tools = Json::array();
    for (auto& tool : all_tools()) {
      Json entry = Json::object();
      entry["description"] = std::string(tool.description);
      // The schema is moved out of the list entry, so the list from all_tools must belong to this
      // request alone.
      entry["inputSchema"] = std::move(tool.input_schema);
      entry["name"] = std::string(tool.name);
      tools.push_back(std::move(entry));
    }
    response.result = Json{{"tools", std::move(tools)}};
  } else if (method == "tools/call") {
    auto answer = call_tool(state, request.params);
    // A failed tool is still a successful JSON-RPC exchange: the message goes into the result as
    // text, where the calling agent can read it.
    if (answer) {
      response.result = std::move(*answer);
    } else {
      Json failed = protocol::text_content(answer.error());
      failed["isError"] = true;
      response.result = std::move(failed);
    }
  } else {
    response.error = protocol::RpcError{protocol::kMethodNotFound, fmt::format("Method not found: {}", method),
                                        std::nullopt};
  }
  // Tested after the method has run, since an earlier return would drop the work a notification
  // asks for.
  if (request.notification) return nullptr;
  return protocol::to_json(response);
}

}  // namespace mcp::tools
