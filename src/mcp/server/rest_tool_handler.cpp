// POST /tools/{name}: one tool called as a plain REST route, answered in
// the HTTP response. No body or an empty one calls the tool with null
// arguments; a body that is not declared JSON (415) or not valid JSON (400)
// is refused with {"error": …} and the tool does not run.
#include <httplib.h>

#include <string_view>

#include "mcp/jsonrpc.hpp"
#include "util/json_depth.hpp"
#include "mcp/server/handlers.hpp"
#include "mcp/server/openapi.hpp"
#include "mcp/server/message_lanes.hpp"
#include "mcp/tools/dispatcher.hpp"

namespace mcp::server {

namespace {

// application/json, with parameters too, or application/{…}+json.
bool declares_json(std::string_view content_type) {
  if (auto semi = content_type.find(';'); semi != std::string_view::npos) content_type = content_type.substr(0, semi);
  while (!content_type.empty() && content_type.back() == ' ') content_type.remove_suffix(1);
  std::string type;
  for (char c : content_type) type += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (type == "application/json") return true;
  return type.starts_with("application/") && type.ends_with("+json");
}

void reply(httplib::Response& res, int status, const nlohmann::json& value) {
  res.status = status;
  res.set_content(protocol::write_compact(value), "application/json");
}

}  // namespace

void rest_tool_handler(const SharedState& state, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  nlohmann::json arguments = nullptr;
  if (!req.body.empty()) {
    if (!declares_json(req.get_header_value("Content-Type")))
      return reply(res, 415, {{"error", "The request body must be JSON (content type application/json)"}});
    auto parsed = util::json::parse_limited<nlohmann::json>(req.body, "The request body");
    if (!parsed) return reply(res, 400, {{"error", parsed.error()}});
    arguments = std::move(*parsed);
  }
  // A call that waits holds this connection's worker; only a few may.
  const std::optional<WaitingSlot> slot =
      waits_by_design(name) ? waiting_calls_of(*state->registries).take() : std::nullopt;
  if (waits_by_design(name) && !slot) return reply(res, 400, {{"error", too_many_waiting_text(name)}});
  auto [status, value] = openapi::unwrap_result(tools::call_tool_by_name(state, name, arguments));
  reply(res, status, value);
}

void openapi_spec_handler(const SharedState& state, const httplib::Request&, httplib::Response& res) {
  res.status = 200;
  res.set_content(protocol::write_compact(openapi::generate(state->port)), "application/json");
}

}  // namespace mcp::server
