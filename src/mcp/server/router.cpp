#include "mcp/server/router.hpp"

#include <httplib.h>

#include <chrono>
#include <regex>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "http_gate/exception_text.hpp"
#include "http_gate/gated_server.hpp"
#include "mcp/server/handlers.hpp"
#include "mcp/server/request_checks.hpp"

namespace mcp::server {

namespace {

// Every open event stream holds a worker of its own; the gate in front of
// the workers reads request heads, so idle and slow clients hold none.
constexpr std::size_t kConnectionThreads = kMaxEventStreams + 16;
// An idle kept-alive connection ends after this.
constexpr std::chrono::milliseconds kKeepAliveIdle{2000};

constexpr const char* kAllowMethods = "GET,POST,OPTIONS";
constexpr const char* kAllowHeaders = "content-type,authorization";
constexpr const char* kVary = "origin, access-control-request-method, access-control-request-headers";

using Handle = void (*)(const SharedState&, const httplib::Request&, httplib::Response&);

struct Route {
  const char* method;
  const char* pattern;  // a regular expression over the whole path
  Handle handle;
};

constexpr Route kRoutes[] = {
    {"GET", "/sse", &sse_handler},
    {"POST", "/message", &message_handler},
    {"GET", "/openapi.json", &openapi_spec_handler},
    {"POST", R"(/tools/([^/]+))", &rest_tool_handler},
    {"GET", "/ollama/models", &assistant_models_handler},
    {"POST", "/ollama/chat", &assistant_chat_handler},
    {"POST", "/ollama/stream", &assistant_stream_handler},
};

enum class Routing { Routed, NoSuchPath, WrongMethod };

struct RouteOf {
  Routing routing;
  std::string allow;  // WrongMethod: the methods the path takes
};

RouteOf route_of(const std::string& method, const std::string& path) {
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> out;
    for (const Route& r : kRoutes) out.emplace_back(r.pattern);
    return out;
  }();
  std::string allow;
  for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
    if (!std::regex_match(path, patterns[i])) continue;
    if (method == kRoutes[i].method) return {Routing::Routed, {}};
    allow += kRoutes[i].method;
    allow += ", ";
  }
  if (allow.empty()) return {Routing::NoSuchPath, {}};
  return {Routing::WrongMethod, allow + "OPTIONS"};
}

std::optional<std::string> first_header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// Answers what the checks refuse; Unhandled lets the request reach its route.
httplib::Server::HandlerResponse check(const McpState& state, const httplib::Request& req, httplib::Response& res) {
  using R = httplib::Server::HandlerResponse;
  auto answer = [&](int status) {
    res.status = status;
    return R::Handled;
  };
  if (!is_allowed_host(req.get_header_value("Host"), state.port)) return answer(403);
  if (auto origin = first_header(req, "Origin"); origin && !is_allowed_origin(*origin)) return answer(403);
  if (req.method == "OPTIONS") {
    res.set_header("access-control-allow-methods", kAllowMethods);
    res.set_header("access-control-allow-headers", kAllowHeaders);
    return answer(200);
  }
  auto authorization = first_header(req, "Authorization");
  std::optional<std::string_view> auth_view;
  if (authorization) auth_view = *authorization;
  if (!token_accepted(offered_token(auth_view, req.target), *state.token)) {
    res.set_header("WWW-Authenticate", "Bearer");
    return answer(401);
  }
  auto [routing, allow] = route_of(req.method, req.path);
  switch (routing) {
    case Routing::Routed: return R::Unhandled;
    case Routing::NoSuchPath: return answer(404);
    case Routing::WrongMethod: res.set_header("Allow", allow); return answer(405);
  }
  return answer(404);
}

// The routes that take a body are the POST ones, up to kMaxBodyBytes; the
// gate reads no other.
std::size_t body_limit(const httplib::Request& req) {
  return req.method == "POST" && route_of(req.method, req.path).routing == Routing::Routed ? kMaxBodyBytes : 0;
}

// Added to every answer, refusals included.
void cross_origin_headers(const httplib::Request& req, httplib::Response& res) {
  res.set_header("vary", kVary);
  if (auto origin = first_header(req, "Origin"); origin && is_allowed_origin(*origin))
    res.set_header("access-control-allow-origin", *origin);
}

// A body beyond kMaxBodyBytes is refused before any handler runs, in the
// route's own form.
void refuse_long_body(const httplib::Request& req, httplib::Response& res) {
  res.status = 413;
  if (req.path.starts_with("/tools/"))
    res.set_content(R"({"error":"The request body is larger than 2 MiB"})", "application/json");
  else
    res.set_content("Failed to buffer the request body: length limit exceeded", "text/plain; charset=utf-8");
}

// Hands a POST to its route with the body the gate read, its limit
// counted as the bytes arrived, whatever their framing (a length past it
// refused at once, unread). A refused body ends the connection, since its
// rest is never read. A request without Content-Length or
// Transfer-Encoding has no body.
void read_body_then(const SharedState& state, Handle handle, const httplib::Request& req, httplib::Response& res) {
  httplib::Request whole = req;
  switch (http_gate::take_body(whole.body)) {
    case http_gate::BodyRead::Whole: return handle(state, whole, res);
    case http_gate::BodyRead::TooLong: return refuse_long_body(req, res);
    case http_gate::BodyRead::Broken: break;
  }
  res.status = 400;
  if (req.path.starts_with("/tools/"))
    return res.set_content(R"({"error":"The request body could not be received completely"})", "application/json");
  res.set_content("Failed to buffer the request body: the body could not be received completely",
                  "text/plain; charset=utf-8");
}

// An exception out of a handler answers its text: a REST tool call as the
// tool's failure (400 with "error"), any other route 500 with the text.
void answer_exception(const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
  const std::string text = http_gate::exception_text(ep);
  if (req.path.starts_with("/tools/")) {
    res.status = 400;
    const std::string tool = req.path.substr(7);
    return res.set_content(nlohmann::json{{"error", fmt::format("Tool {} failed: {}", tool, text)}}.dump(),
                           "application/json");
  }
  res.status = 500;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

std::unique_ptr<httplib::Server> build_router(McpState state) {
  auto shared = std::make_shared<const McpState>(std::move(state));
  http_gate::GateLimits limits;
  limits.workers = kConnectionThreads;
  limits.keep_alive_idle = kKeepAliveIdle;
  auto server = std::make_unique<http_gate::GatedServer>(limits, body_limit);
  server->set_exception_handler(answer_exception);
  server->set_pre_routing_handler(
      [shared](const httplib::Request& req, httplib::Response& res) { return check(*shared, req, res); });
  server->set_post_routing_handler(cross_origin_headers);
  for (const Route& route : kRoutes) {
    if (std::string_view(route.method) == "GET") {
      server->Get(route.pattern, [shared, handle = route.handle](const httplib::Request& req, httplib::Response& res) {
        handle(shared, req, res);
      });
    } else {
      server->Post(route.pattern, [shared, handle = route.handle](const httplib::Request& req, httplib::Response& res,
                                                                  const httplib::ContentReader&) {
        read_body_then(shared, handle, req, res);
      });
    }
  }
  return server;
}

}  // namespace mcp::server
