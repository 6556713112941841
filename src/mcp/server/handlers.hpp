// The handlers behind the agent server's routes. Each gets the router's
// shared state; the checks of the router have passed before any runs.
#pragma once

#include <memory>

#include "mcp/state.hpp"

namespace httplib {
struct Request;
struct Response;
}

namespace mcp::server {

using SharedState = std::shared_ptr<const McpState>;

// GET /sse: the agent's event stream.
void sse_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
// POST /message: one JSON-RPC message of an agent.
void message_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
// GET /openapi.json: the document that describes the REST tool routes.
void openapi_spec_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
// POST /tools/{name}: one tool called as a plain REST route.
void rest_tool_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
// GET /ollama/models, POST /ollama/chat and POST /ollama/stream: the assistant.
void assistant_models_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
void assistant_chat_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);
void assistant_stream_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res);

}  // namespace mcp::server
