// The routes whose handling is not built yet: the assistant. Each answers 501 with
// a line that names the route, so an agent sees a clear refusal.
#include <httplib.h>

#include <fmt/format.h>

#include "mcp/server/handlers.hpp"

namespace mcp::server {

namespace {

void not_served(const httplib::Request& req, httplib::Response& res) {
  res.status = 501;
  res.set_content(fmt::format("{} {} is not served yet", req.method, req.path), "text/plain; charset=utf-8");
}

}  // namespace

void assistant_models_handler(const SharedState&, const httplib::Request& req, httplib::Response& res) {
  not_served(req, res);
}

void assistant_chat_handler(const SharedState&, const httplib::Request& req, httplib::Response& res) {
  not_served(req, res);
}

void assistant_stream_handler(const SharedState&, const httplib::Request& req, httplib::Response& res) {
  not_served(req, res);
}

}  // namespace mcp::server
