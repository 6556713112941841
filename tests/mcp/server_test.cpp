// A real agent server on loopback: the checks every request passes, the
// route table, the first bytes of an event stream, and start and stop.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "env_fixture.hpp"
#include "http_probe.hpp"
#include "mcp/addresses.hpp"
#include "mcp/lifecycle.hpp"

namespace mcp_server_test {
namespace {

using namespace mcp_probe;
using namespace std::chrono_literals;

// Each test gets a server of its own: a new port, a new registry and a new environment. The
// registry is a member so that it outlives the running server, which start and stop find through
// it.
struct McpServer : mcp_env::EnvFixture {
  command_layer::SharedState registries;
  std::uint16_t port = 0;
  // "+" and "/" show that addresses carry the token percent-encoded.
  const std::string token = "tok+en/1";

  // The base class goes first so that the test environment is in place before the server starts.
  // When the start fails, the fatal assertion skips the test body, though gtest still calls
  // TearDown.
  void SetUp() override {
    EnvFixture::SetUp();
    port = free_port();
    auto started = mcp::start(port, registries, nullptr, token, false);
    ASSERT_TRUE(started) << started.error();
    // The address holds the token in its encoded form: "+" becomes %2B and "/" becomes %2F, so
    // tok+en/1 is written tok%2Ben%2F1.
    EXPECT_EQ(*started, "http://127.0.0.1:" + std::to_string(port) + "/sse?token=tok%2Ben%2F1");
  }
  // The result of the stop is dropped because a test may have stopped the server already, and
  // stopping twice answers with an error. The server goes before the environment it was started
  // in.
  void TearDown() override {
    (void)mcp::stop(registries);
    EnvFixture::TearDown();
  }
  // The line brings its own CRLF, so header lines can be joined by plain concatenation.
  std::string bearer() const { return "Authorization: Bearer " + token + "\r\n"; }
  std::string query_token() const { return "token=" + mcp::percent_encode(token); }
  // A stopped server's status has no "clients" key. The fallback of 999 keeps that case from
  // passing for a server with zero clients.
  std::size_t clients() const { return mcp::status(registries).value("clients", std::size_t{999}); }
  // Waits a little for the client count to reach `n`.
  bool clients_become(std::size_t n) const {
    // At most 300 rounds of 10 ms, so about 3 seconds before giving up. The count is read once
    // more afterwards, and that reading decides the result.
    for (int i = 0; i < 300 && clients() != n; ++i) std::this_thread::sleep_for(10ms);
    return clients() == n;
  }
};

// The rows pin the order of the checks: Host and Origin first (403), then the token (401), then
// the route table (404 or 405). A 404 therefore proves that the token was accepted, which is why
// most rows ask for a path that does not exist.
TEST_F(McpServer, ChecksAndRouteTable) {
  const std::string h = host(port), t = bearer();
  const std::string other_host = "Host: 127.0.0.1:" + std::to_string(port + 1) + "\r\n";
  // The headers text includes the Host line, so a row can leave it out or replace it. Two rows
  // look alike but differ: "Bearer " with nothing after it is an empty token that beats the query
  // (401), while lower-case "bearer x" is not taken as a token at all, so the query decides (404).
  struct Case {
    const char* what;
    std::string method, target, headers;
    int status;
  } cases[] = {
      {"no token", "GET", "/nowhere", h, 401},
      {"token, unknown path", "GET", "/nowhere", h + t, 404},
      {"token in the query, percent-encoded", "GET", "/nowhere?" + query_token(), h, 404},
      {"raw + in the query is a blank", "GET", "/nowhere?token=" + token, h, 401},
      {"empty header token wins over the query", "GET", "/nowhere?" + query_token(), h + "Authorization: Bearer \r\n", 401},
      {"lower-case scheme: the query counts", "GET", "/nowhere?" + query_token(), h + "Authorization: bearer x\r\n", 404},
      {"wrong method on a listed path", "POST", "/sse", h + t, 405},
      {"wrong method, no token", "POST", "/sse", h, 401},
      {"PUT on /message", "PUT", "/message", h + t, 405},
      {"HEAD on /sse", "HEAD", "/sse", h + t, 405},
      {"GET on a tool route", "GET", "/tools/list_sessions", h + t, 405},
      {"foreign Host, before the token", "GET", "/sse", "Host: evil.example:" + std::to_string(port) + "\r\n" + t, 403},
      {"Host on another port", "GET", "/nowhere", other_host + t, 403},
      {"Host by name", "GET", "/nowhere", "Host: localhost:" + std::to_string(port) + "\r\n" + t, 404},
      {"no Host", "GET", "/nowhere", t, 403},
      {"foreign Origin", "GET", "/nowhere", h + t + "Origin: http://evil.example\r\n", 403},
      {"null Origin", "GET", "/nowhere", h + t + "Origin: null\r\n", 403},
      {"local Origin", "GET", "/nowhere", h + t + "Origin: http://localhost:5173\r\n", 404},
  };
  for (const Case& c : cases) {
    Answer a = exchange(port, c.method, c.target, c.headers);
    EXPECT_EQ(a.status, c.status) << c.what << "\n" << a.head;
    // Expected on refusals too, since the answer depends on the Origin even when it is a 403.
    EXPECT_TRUE(a.has_header("vary: origin, access-control-request-method, access-control-request-headers"))
        << c.what;
    // A refusal names what would be taken: the scheme, or the methods.
    if (c.status == 401) {
      EXPECT_TRUE(a.body.empty()) << c.what;
      EXPECT_TRUE(a.has_header("www-authenticate: bearer")) << c.what << "\n" << a.head;
    }
    if (c.status == 405) {
      EXPECT_TRUE(a.has_header("allow: ")) << c.what << "\n" << a.head;
    }
  }
}

// The preflight is answered before the token check and the route table, so even an unknown path
// gives 200. The Origin check still comes first, as the last request shows.
TEST_F(McpServer, OptionsNeedsNoTokenAndMirrorsAPermittedOrigin) {
  Answer plain = exchange(port, "OPTIONS", "/nowhere", host(port));
  EXPECT_EQ(plain.status, 200);
  EXPECT_TRUE(plain.body.empty());
  EXPECT_TRUE(plain.has_header("access-control-allow-methods: get,post,options"));
  EXPECT_TRUE(plain.has_header("access-control-allow-headers: content-type,authorization"));
  // Without an Origin in the request there is nothing to mirror, so the header is left out and not
  // filled with a wildcard.
  EXPECT_FALSE(plain.has_header("access-control-allow-origin"));

  Answer local = exchange(port, "OPTIONS", "/sse", host(port) + "Origin: http://127.0.0.1:1420\r\n");
  EXPECT_EQ(local.status, 200);
  EXPECT_TRUE(local.has_header("access-control-allow-origin: http://127.0.0.1:1420"));

  Answer foreign = exchange(port, "OPTIONS", "/sse", host(port) + "Origin: https://evil.example\r\n");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_FALSE(foreign.has_header("access-control-allow-origin"));
}

// 2u << 20 is 2,097,152 bytes, and the one extra byte takes the body just over the limit. No
// stream with session x is open, yet the answer is about the size.
TEST_F(McpServer, BodiesOverTwoMebibytesAreRefused) {
  Answer a = exchange(port, "POST", "/message?sessionId=x", host(port) + bearer(), std::string((2u << 20) + 1, 'x'));
  EXPECT_EQ(a.status, 413);
}

// The first chunk of a stream's body, without its chunk framing.
std::string first_event(Connection& c) {
  // An event ends with a blank line and its chunk with CRLF, hence this mix of line ends. The end
  // of the response head cannot match it, because there a CR stands between the two line feeds.
  std::string raw = c.read_until("\n\n\r\n");
  auto body = raw.find("\r\n\r\n");
  if (body == std::string::npos) return raw;
  auto size_end = raw.find("\r\n", body + 4);
  // The chunk size is hexadecimal: an endpoint event without a token is 79 bytes long and is
  // announced as 4f. The offsets skip the four bytes that end the head and the two that end the
  // size line.
  std::size_t size = std::stoul(raw.substr(body + 4, size_end - body - 4), nullptr, 16);
  return raw.substr(size_end + 2, size);
}

// Lower-casing makes the header checks independent of the case the server writes. Calling
// first_event afterwards on the same connection works only if read_until also returns the bytes
// read earlier.
std::string head_of(Connection& c) {
  std::string raw = c.read_until("\r\n\r\n");
  return lower(raw.substr(0, raw.find("\r\n\r\n")));
}

TEST_F(McpServer, StreamStartsWithItsEndpointAndCarriesTheQueryTokenOn) {
  // Accepts only lower-case version 4 UUIDs: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  Connection by_query(port);
  by_query.send("GET /sse?" + query_token() + " HTTP/1.1\r\n" + host(port) + "\r\n");
  std::string head = head_of(by_query);
  EXPECT_NE(head.find("http/1.1 200"), std::string::npos) << head;
  EXPECT_NE(head.find("content-type: text/event-stream"), std::string::npos);
  EXPECT_NE(head.find("cache-control: no-cache"), std::string::npos);
  std::string event = first_event(by_query);
  // The match keeps iterators into the searched string, so event has to stay alive and unchanged
  // while m is in use.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(event, m, uuid)) << event;
  // A client that sent its token in the query gets it back in the address it posts to, encoded
  // once more. The random id is taken from the event itself, so the rest can be compared exactly.
  EXPECT_EQ(event, "event: endpoint\ndata: /message?sessionId=" + m.str() + "&token=tok%2Ben%2F1\n\n");

  Connection by_header(port);
  by_header.send("GET /sse HTTP/1.1\r\n" + host(port) + bearer() + "\r\n");
  std::string second = first_event(by_header);
  std::smatch m2;
  ASSERT_TRUE(std::regex_search(second, m2, uuid)) << second;
  EXPECT_NE(m2.str(), m.str());
  // A client that used the header gets an address without the token and has to send the header
  // again with its messages.
  EXPECT_EQ(second, "event: endpoint\ndata: /message?sessionId=" + m2.str() + "\n\n");
  EXPECT_TRUE(clients_become(2));

  by_query.close();
  EXPECT_TRUE(clients_become(1)) << "a client that leaves is noticed before any keep-alive";
}

TEST_F(McpServer, StopWithAStreamOpenIsPromptAndFreesThePort) {
  Connection stream(port);
  stream.send("GET /sse HTTP/1.1\r\n" + host(port) + bearer() + "\r\n");
  ASSERT_NE(first_event(stream).find("event: endpoint"), std::string::npos);
  // Waiting for the registration makes sure that the stop really meets an open stream.
  ASSERT_TRUE(clients_become(1));

  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(mcp::stop(registries));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms) << "the open stream held the stop";
  // A chunk of size zero ends a chunked body. A connection closed by the server is accepted as an
  // end as well.
  std::string rest = stream.read_until("0\r\n\r\n", 3s);
  EXPECT_TRUE(rest.ends_with("0\r\n\r\n") || stream.peer_closed()) << "the stream ended";
  EXPECT_EQ(mcp::status(registries).dump(), R"({"running":false})");

  // Starting on the same port at once shows that the listener is gone. TearDown stops this second
  // server.
  auto again = mcp::start(port, registries, nullptr, token, false);
  EXPECT_TRUE(again) << again.error();
}

TEST_F(McpServer, OnlyTheIpv4LoopbackAddressListens) {
  // The kernel's table prints ports as four upper-case hex digits, so 8080 becomes ":1F90". With
  // the final null that takes six of the eight bytes.
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
  auto listeners = [&](const char* table) {
    std::ifstream in(table);
    std::string line;
    std::vector<std::string> local;
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state;
      fields >> slot >> address >> remote >> state;
      // 0A is the listening state. Connections that merely use the port, such as those left by a
      // probe, have other states and are passed over.
      if (state == "0A" && address.ends_with(port_hex)) local.push_back(address);
    }
    return local;
  };
  EXPECT_EQ(listeners("/proc/net/tcp"), std::vector<std::string>{std::string("0100007F") + port_hex});
  // On a machine without IPv6 the table cannot be opened, and the list is then empty as well.
  EXPECT_TRUE(listeners("/proc/net/tcp6").empty());
}

TEST(McpStart, ATakenPortIsAnErrorWithTheReasonAndNothingRuns) {
  command_layer::SharedState registries;
  std::uint16_t port = free_port();
  Occupier other(port);
  // If the port were not really held, the start below could succeed and the test would prove
  // nothing.
  ASSERT_GE(other.fd, 0);
  auto started = mcp::start(port, registries, nullptr, "t", false);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "could not listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)");
  EXPECT_EQ(mcp::status(registries).dump(), R"({"running":false})");
  EXPECT_EQ(mcp::stop(registries).error(), "MCP server is not running");
}

// To the system, port 0 means "pick a free one". Here it is an error, and no server is left
// behind.
TEST(McpStart, PortZeroIsRefused) {
  command_layer::SharedState registries;
  auto started = mcp::start(0, registries, nullptr, "t", false);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "port must be a valid port number (1–65535), got '0'");
  EXPECT_EQ(mcp::status(registries).dump(), R"({"running":false})");
}

TEST(McpStart, TheServerBelongsToTheSharedStateThatStartedIt) {
  command_layer::SharedState first;
  command_layer::SharedState second;
  const std::uint16_t port = free_port();
  ASSERT_TRUE(mcp::start(port, first, nullptr, "t", false));
  EXPECT_EQ(mcp::status(first).value("port", 0), port);
  EXPECT_EQ(mcp::status(second).dump(), R"({"running":false})");
  // The refused stop must not touch the server of the other state, which the successful stop of
  // first confirms further down.
  EXPECT_EQ(mcp::stop(second).error(), "MCP server is not running");
  EXPECT_TRUE(mcp::start(free_port(), second, nullptr, "t", false));
  EXPECT_TRUE(mcp::stop(first));
  EXPECT_TRUE(mcp::stop(second));
  EXPECT_EQ(mcp::status(first).dump(), R"({"running":false})");
}

}  // namespace
}  // namespace mcp_server_test
