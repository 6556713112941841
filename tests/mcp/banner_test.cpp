// The console banner of MCP server mode, byte for byte.
#include <gtest/gtest.h>

#include "mcp/banner.hpp"

namespace mcp_banner_test {
namespace {

// Pins the text that mcp::banner_text builds from a port and a token. One case compares the whole
// banner, so a changed space, rule or line break fails it. The other searches for single lines
// with a token that holds reserved characters, to show where the token is encoded and where it
// stays raw.
TEST(McpBanner, PortAndTokenByteForByte) {
  // Letters and digits only, so percent-encoding leaves it unchanged and one spelling fits both
  // the addresses and the bearer line.
  const std::string token = "Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA";
  const std::string want =
      "\n"
      "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
      "  Sablemoor MCP Server  v2.0.2\n"
      "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
      "\n"
      "MCP (SSE)    http://localhost:7447/sse?token=Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\n"
      "OpenAPI      http://localhost:7447/openapi.json?token=Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\n"
      "REST tools   http://localhost:7447/tools/{name}\n"
      "Bearer token Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\n"
      "\n"
      "Auth: send `Authorization: Bearer <token>` OR append `?token=<token>` to the URL.\n"
      "\n"
      "── Claude Desktop ──────────────────────────────────────\n"
      "Add to: ~/Library/Application Support/Claude/claude_desktop_config.json\n"
      "(Claude Desktop uses stdio transport — mcp-remote proxies to the SSE URL)\n"
      "{\n"
      "  \"mcpServers\": {\n"
      "    \"tarnvale\": {\n"
      "      \"args\": [\n"
      "        \"-y\",\n"
      "        \"mcp-remote\",\n"
      "        \"http://localhost:7447/sse?token=Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\"\n"
      "      ],\n"
      "      \"command\": \"npx\"\n"
      "    }\n"
      "  }\n"
      "}\n"
      "\n"
      "── Cursor / VS Code (SSE direct) ────────────────────────\n"
      "Add to: .cursor/mcp.json  or  settings.json\n"
      "{\n"
      "  \"mcpServers\": {\n"
      "    \"tarnvale\": {\n"
      "      \"url\": \"http://localhost:7447/sse?token=Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\"\n"
      "    }\n"
      "  }\n"
      "}\n"
      "\n"
      "── Open WebUI / ChatGPT / OpenAPI clients ───────────────\n"
      "Add as Tool Server URL (no proxy needed):  http://localhost:7447/openapi.json?token=Zm9vYmFyLXRva2VuLWZvci10ZXN0cy0xMjM0NTY3OA\n"
      "\n"
      "Press Ctrl-C to stop.\n"
      "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
      "\n";
  EXPECT_EQ(mcp::banner_text(7447, token), want);
}

TEST(McpBanner, AddressesCarryTheTokenPercentEncoded) {
  // In a query string `&` would end the token parameter and `+` is often read as a space, so
  // addresses need a%2Bb%26c.
  std::string text = mcp::banner_text(7447, "a+b&c");
  EXPECT_NE(text.find("MCP (SSE)    http://localhost:7447/sse?token=a%2Bb%26c\n"), std::string::npos);
  // The quotes tie this match to the JSON client settings, as the plain SSE line has none.
  EXPECT_NE(text.find("\"http://localhost:7447/sse?token=a%2Bb%26c\""), std::string::npos);
  EXPECT_NE(text.find("(no proxy needed):  http://localhost:7447/openapi.json?token=a%2Bb%26c\n"), std::string::npos);
  // This token is meant for a header, where no URL decoding takes place, so it stays raw.
  EXPECT_NE(text.find("Bearer token a+b&c\n"), std::string::npos);
}

}  // namespace
}  // namespace mcp_banner_test
