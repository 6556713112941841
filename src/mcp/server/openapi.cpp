/*
 * Builds an OpenAPI document from the tool catalogue and turns a tool's outcome into a REST status
 * and JSON value. generate() walks the catalogue and has operation() describe each tool, which in
 * turn rewrites the input schema with openapi_30_schema() and shortens the description with
 * summary_of(). unwrap_result() stands apart from that path and works on the outcome of a call.
 * Nothing is kept between calls, so each document is built afresh.
 */
#include "mcp/server/openapi.hpp"

#include <fmt/format.h>

#include "mcp/tools/catalogue.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "util/utf8_chars.hpp"

namespace mcp::server::openapi {

namespace {

using Json = nlohmann::json;

// Counted in characters, not bytes, so a summary of non-ASCII text can be longer than 120 bytes.
constexpr std::size_t kSummaryChars = 120;

// A `required` that is missing, not an array or empty makes the body optional, so a tool with only
// optional arguments is described as callable without one.
bool requires_body(const Json& schema) {
  if (!schema.is_object()) return false;
  auto it = schema.find("required");
  return it != schema.end() && it->is_array() && !it->empty();
}

// The catalogue's schemas are JSON Schema; the document declares OpenAPI
// 3.0.0, whose schema objects name one type and mark null with `nullable`,
// and whose `required` lists are never empty. The tool list keeps the
// schemas as they are; only the document gets this form.
Json openapi_30_schema(const Json& schema) {
  if (!schema.is_object()) return schema;
  Json out = Json::object();
  for (const auto& [key, value] : schema.items()) {
    // A type list is split up: ["string", "null"] becomes type "string" with nullable true, while
    // ["string", "integer", "null"] becomes an anyOf of two one-type schemas, also nullable.
    if (key == "type" && value.is_array()) {
      Json types = Json::array();
      bool null_too = false;
      for (const auto& t : value) {
        if (t == "null") null_too = true;
        else types.push_back(t);
      }
      if (types.size() == 1) {
        out["type"] = types.front();
      } else if (!types.empty()) {
        Json each = Json::array();
        for (const auto& t : types) each.push_back({{"type", t}});
        out["anyOf"] = std::move(each);
      }
      if (null_too) out["nullable"] = true;
    } else if (key == "required" && value.is_array() && value.empty()) {
      continue;
    } else if (key == "properties" && value.is_object()) {
      // The keys in here are property names, not schema keywords, so only the values are
      // converted; a property that happens to be called "type" or "required" keeps its entry.
      Json properties = Json::object();
      for (const auto& [name, property] : value.items()) properties[name] = openapi_30_schema(property);
      out[key] = std::move(properties);
    } else if ((key == "items" || key == "additionalProperties" || key == "not") && value.is_object()) {
      out[key] = openapi_30_schema(value);
    } else if ((key == "anyOf" || key == "oneOf" || key == "allOf") && value.is_array()) {
      Json each = Json::array();
      for (const auto& part : value) each.push_back(openapi_30_schema(part));
      out[key] = std::move(each);
    } else {
      // Any other value is copied unchanged, including a boolean `additionalProperties`, which has
      // no schema to descend into.
      out[key] = value;
    }
  }
  return out;
}

Json operation(const protocol::McpTool& tool) {
  Json op = Json::object();
  op["description"] = std::string(tool.description);
  op["operationId"] = std::string(tool.name);
  op["requestBody"] = {{"content", {{"application/json", {{"schema", openapi_30_schema(tool.input_schema)}}}}},
                       {"required", requires_body(tool.input_schema)}};
  op["responses"] = {
      {"200",
       {{"content", {{"application/json", {{"schema", {{"type", "object"}}}}}}}, {"description", "Tool result"}}},
      {"400", {{"description", "Bad request / unknown tool"}}},
      {"500", {{"description", "Tool execution error"}}},
  };
  op["summary"] = summary_of(tool.description, tool.name);
  return op;
}

}  // namespace

std::string summary_of(std::string_view description, std::string_view name) {
  if (description.empty()) return std::string(name);
  std::string_view line = description;
  if (auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  std::size_t at = 0;
  // Stepping by whole characters keeps the cut out of the middle of a multi-byte one. A width of 0
  // still advances by one byte, so the loop always ends.
  for (std::size_t count = 0; at < line.size() && count < kSummaryChars; ++count) {
    char32_t cp = 0;
    std::size_t width = util::utf8_char_at(line, at, cp);
    at += width == 0 ? 1 : width;
  }
  return std::string(line.substr(0, std::min(at, line.size())));
}

Json generate(std::uint16_t port) {
  Json paths = Json::object();
  for (const auto& tool : tools::all_tools()) paths[fmt::format("/tools/{}", tool.name)] = {{"post", operation(tool)}};
  Json info = Json::object();
  // No web site of its own: the contact is the server that answers.
  info["contact"] = {{"name", "Sablemoor"}, {"url", fmt::format("http://127.0.0.1:{}", port)}};
  info["description"] =
      "Direct OpenAPI access to all Sablemoor MCP tools \u2014 no proxy required. REST callers should pass "
      "session_id in each request body. /tools/set_context writes a PROCESS-GLOBAL context shared by every client "
      "connected to this Sablemoor instance, including any concurrent SSE client; relying on it from REST is "
      "multi-tenant-unsafe.";
  info["title"] = "Sablemoor Tools";
  info["version"] = tools::kServerVersion;
  Json doc = Json::object();
  doc["info"] = std::move(info);
  doc["openapi"] = "3.0.0";
  doc["paths"] = std::move(paths);
  doc["servers"] = Json::array(
      {{{"description", "Local Sablemoor instance"}, {"url", fmt::format("http://localhost:{}", port)}}});
  return doc;
}

std::pair<int, Json> unwrap_result(const std::expected<Json, std::string>& outcome) {
  if (!outcome) return {400, Json{{"error", outcome.error()}}};
  const Json& value = *outcome;
  if (value.is_object()) {
    auto content = value.find("content");
    if (content != value.end() && content->is_array() && !content->empty() && content->front().is_object()) {
      auto text = content->front().find("text");
      if (text != content->front().end() && text->is_string()) {
        const std::string& t = text->get_ref<const std::string&>();
        // With exceptions turned off, text that is not JSON gives a discarded value instead of a
        // throw. The text 42 is answered as the number 42, while the text done becomes {"result":
        // "done"}.
        Json parsed = Json::parse(t, nullptr, false);
        if (!parsed.is_discarded()) return {200, std::move(parsed)};
        return {200, Json{{"result", t}}};
      }
    }
  }
  // Reached when there is no `content` array whose first item is an object with a string `text`;
  // later items are not looked at.
  return {200, value};
}

}  // namespace mcp::server::openapi
