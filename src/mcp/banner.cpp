/*
 * Assembles the whole banner as one string, then writes it in one go. The URLs are put together
 * here with the host name localhost and share only percent_encode with the address functions. The
 * same SSE URL serves the address list and both JSON snippets.
 */
#include "mcp/banner.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mcp/addresses.hpp"

namespace mcp {

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Pretty JSON, two blanks a level, keys in ascending order.
std::string pretty(const nlohmann::json& value) { return value.dump(2); }

}  // namespace

std::string banner_text(std::uint16_t port, std::string_view token) {
  const std::string heavy = repeat("\u2501", 56);
  const std::string encoded = percent_encode(token);
  const std::string sse = fmt::format("http://localhost:{}/sse?token={}", port, encoded);
  const std::string openapi = fmt::format("http://localhost:{}/openapi.json?token={}", port, encoded);
  // The doubled braces are fmt's escape, so the reader sees {name} literally.
  const std::string rest = fmt::format("http://localhost:{}/tools/{{name}}", port);

  std::string out;
  out += "\n" + heavy + "\n";
  out += "  Sablemoor MCP Server  v2.0.2\n";
  out += heavy + "\n\n";
  out += fmt::format("MCP (SSE)    {}\n", sse);
  out += fmt::format("OpenAPI      {}\n", openapi);
  out += fmt::format("REST tools   {}\n", rest);
  // The raw token, since it is meant for a header; the URLs above carry the encoded one.
  out += fmt::format("Bearer token {}\n\n", token);
  out += "Auth: send `Authorization: Bearer <token>` OR append `?token=<token>` to the URL.\n\n";
  out += "\u2500\u2500 Claude Desktop " + repeat("\u2500", 38) + "\n";
  out += "Add to: ~/Library/Application Support/Claude/claude_desktop_config.json\n";
  out += "(Claude Desktop uses stdio transport \u2014 mcp-remote proxies to the SSE URL)\n";
  // nlohmann reads a braced list as an object when every element is a pair starting with a string,
  // otherwise as an array: args holds three plain strings and stays an array.
  nlohmann::json claude = {{"mcpServers", {{"tarnvale", {{"args", {"-y", "mcp-remote", sse}}, {"command", "npx"}}}}}};
  out += pretty(claude) + "\n";
  out += "\n\u2500\u2500 Cursor / VS Code (SSE direct) " + repeat("\u2500", 24) + "\n";
  out += "Add to: .cursor/mcp.json  or  settings.json\n";
  nlohmann::json cursor = {{"mcpServers", {{"tarnvale", {{"url", sse}}}}}};
  out += pretty(cursor) + "\n";
  out += "\n\u2500\u2500 Open WebUI / ChatGPT / OpenAPI clients " + repeat("\u2500", 15) + "\n";
  out += fmt::format("Add as Tool Server URL (no proxy needed):  {}\n", openapi);
  out += "\nPress Ctrl-C to stop.\n";
  out += heavy + "\n\n";
  return out;
}

void print_banner(std::uint16_t port, std::string_view token) {
  const std::string text = banner_text(port, token);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Standard output to a pipe or file is buffered in full, so without the flush the text could
  // stay unseen while the process runs on.
  std::fflush(stdout);
}

}  // namespace mcp
