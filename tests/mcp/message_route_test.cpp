// The agent server's message, REST and document routes over loopback: a
// message answered on its client's stream, the refusal of a message for no
// open stream, and the REST route's replies and refusals.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "env_fixture.hpp"
#include "http_probe.hpp"
#include "mcp/lifecycle.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp_message_route_test {
namespace {

using namespace mcp_probe;
using Json = nlohmann::json;

// Runs the real agent server on a loopback port for each test and talks to it in raw HTTP. SetUp
// registers one session and starts the server; TearDown stops it before the base fixture cleans
// up. Two ways of answering are checked: a message post gets a bare status while its JSON-RPC
// reply arrives on the client's open stream, and a tool post gets its reply in the response
// itself. Stream therefore has to be opened first, since the id it reads is what a message must
// name. The chunked tests write to the socket themselves because post sends a Content-Length.
struct Routes : mcp_env::EnvFixture {
  command_layer::SharedState registries;
  std::uint16_t port = 0;
  const std::string token = "tok";

  void SetUp() override {
    EnvFixture::SetUp();
    auto sessions = std::make_shared<regex_analysis::session::SharedSessions>();
    (*sessions->lock())->create_session("file_1");
    registries.put(sessions);
    // free_port closes its socket before returning, so the server can bind the number itself. It
    // is kept in the fixture because the Host header and the OpenAPI check need it too.
    port = free_port();
    auto started = mcp::start(port, registries, nullptr, token, false);
    // A failure here skips the test body, but GoogleTest still calls TearDown, so stop also runs
    // when no server was started.
    ASSERT_TRUE(started) << started.error();
  }
  void TearDown() override {
    (void)mcp::stop(registries);
    EnvFixture::TearDown();
  }
  // The lines end in CRLF without the blank line that closes a request head. Callers can thus
  // append more header lines, and those that write to a Connection themselves must add the final
  // CRLF.
  std::string headers() const { return host(port) + "Authorization: Bearer " + token + "\r\n"; }
  // extra must be whole header lines, each with its CRLF, because it is pasted straight into the
  // head.
  Answer post(const std::string& target, const std::string& body, const std::string& extra = {}) {
    return exchange(port, "POST", target, headers() + extra, body);
  }
};

// An open stream and the client id it announced.
struct Stream {
  // Owning the connection keeps the stream open for as long as this object lives, so it must
  // outlive the posts that use its id.
  Connection c;
  std::string id;
  explicit Stream(Routes& r) : c(r.port) {
    c.send("GET /sse HTTP/1.1\r\n" + r.headers() + "\r\n");
    // The first two line feeds end the event; the CRLF after them ends the HTTP chunk that carried
    // it.
    std::string raw = c.read_until("\n\n\r\n");
    std::smatch m;
    // Without a match id stays empty, which the test catches by its length. m points into raw, so
    // the id is copied out before raw goes away.
    if (std::regex_search(raw, m, std::regex("sessionId=([0-9a-f-]{36})"))) id = m[1];
  }
  // Everything the stream wrote so far, once `text` is among it.
  std::string wait_for(const std::string& text) { return c.read_until(text); }
};

TEST_F(Routes, MessagesAnswerOnTheirStream) {
  Stream s(*this);
  ASSERT_EQ(s.id.size(), 36u);
  const std::string target = "/message?sessionId=" + s.id;

  Answer init = post(target, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_EQ(init.status, 202);
  EXPECT_EQ(init.body, "");
  // Compared as exact bytes, so the key order and the blank line ending the event matter, and the
  // event must arrive within one chunk for the search to find it.
  const std::string init_event =
      "data: {\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":"
      "\"2024-11-05\",\"serverInfo\":{\"name\":\"tarnvale\",\"version\":\"2.0.2\"}}}\n\n";
  EXPECT_NE(s.wait_for(init_event).find(init_event), std::string::npos);

  // An empty body is answered with 200 rather than 202, yet the parse error still goes to the
  // stream. Its id is null because no request id could be read.
  Answer empty = post(target, "");
  EXPECT_EQ(empty.status, 200);
  const std::string parse_event =
      "data: {\"error\":{\"code\":-32700,\"message\":\"Parse error: EOF while parsing a value at line 1 column 0\"},"
      "\"id\":null,\"jsonrpc\":\"2.0\"}\n\n";
  EXPECT_NE(s.wait_for(parse_event).find(parse_event), std::string::npos);

  // The byte 0xff cannot occur in UTF-8, so this body is refused with 400 in the response.
  EXPECT_EQ(post(target, "{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}").status, 400);
  Answer unknown = post(target, R"({"jsonrpc":"2.0","id":"q","method":"resources/list"})");
  EXPECT_EQ(unknown.status, 202);
  // A string id comes back as a string. The 202 says that the message was accepted, not that its
  // method exists.
  const std::string not_found =
      R"(data: {"error":{"code":-32601,"message":"Method not found: resources/list"},"id":"q","jsonrpc":"2.0"})";
  EXPECT_NE(s.wait_for(not_found).find(not_found), std::string::npos);
}

TEST_F(Routes, AMessageForNoOpenStreamIsRefusedAndNotRun) {
  // Sent without arguments, set_context picks the sole open session, so a message run by mistake
  // would leave a visible trace.
  const std::string set = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"set_context"}})";
  for (const std::string target : {"/message", "/message?sessionId=", "/message?sessionId=no-such-client"}) {
    Answer a = post(target, set);
    EXPECT_EQ(a.status, 404) << target;
    EXPECT_EQ(a.body, "Unknown sessionId") << target;
  }
  // The one open session would have become the active one had it run.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Answer ctx = post("/tools/get_context", "");
  EXPECT_TRUE(Json::parse(ctx.body, nullptr, false)["active_session"].is_null()) << ctx.body;
  // The same tool through the REST route does activate ra_1, which shows that the null above came
  // from the refusal and not from a tool without effect.
  ASSERT_EQ(post("/tools/set_context", "").status, 200);
  EXPECT_EQ(Json::parse(post("/tools/get_context", "").body, nullptr, false)["active_session"], "ra_1");
  // One byte over 2 MiB (2,097,153). The id is unknown as well, so 413 instead of 404 shows that
  // the size is checked first.
  Answer big = post("/message?sessionId=x", std::string((2u << 20) + 1, ' '));
  EXPECT_EQ(big.status, 413);
}

TEST_F(Routes, RestRepliesAndRefusals) {
  const std::string json = "Content-Type: application/json; charset=utf-8\r\n";
  // Session ra_5 does not exist, so an error naming it proves that the body was read as arguments,
  // while the active context stays unset for the check after the loop.
  struct Case {
    const char* what;
    std::string target, body, extra;
    int status;
    Json reply;
  } cases[] = {
      {"unknown tool", "/tools/no_such_tool", "", "", 400, Json{{"error", "Unknown tool: no_such_tool"}}},
      {"no body: null arguments", "/tools/get_tree", "", "", 400,
       Json{{"error", "No session_id and no active context. Call set_context first."}}},
      {"json body", "/tools/set_context", R"({"session_id":"ra_5"})", json, 400,
       Json{{"error", "Session 'ra_5' not found"}}},
      {"+json type", "/tools/get_tree", R"({"session_id":"ra_5"})", "Content-Type: application/vnd.x+json\r\n", 400,
       Json{{"error", "Session 'ra_5' not found"}}},
      {"not declared json", "/tools/set_context", R"({"session_id":"ra_5"})", "Content-Type: text/plain\r\n", 415,
       Json{{"error", "The request body must be JSON (content type application/json)"}}},
      {"invalid json", "/tools/set_context", "{nope", json, 400, Json{{"error", "The request body is not valid JSON"}}},
      {"oversize", "/tools/set_context", std::string((2u << 20) + 1, ' '), json, 413,
       Json{{"error", "The request body is larger than 2 MiB"}}},
  };
  for (const auto& c : cases) {
    Answer a = post(c.target, c.body, c.extra);
    EXPECT_EQ(a.status, c.status) << c.what;
    // The head was lower-cased when it was read, so the text searched for must be lower case.
    EXPECT_TRUE(a.has_header("content-type: application/json")) << c.what;
    // A body that is not JSON parses to a discarded value, which fails this comparison instead of
    // throwing.
    EXPECT_EQ(Json::parse(a.body, nullptr, false), c.reply) << c.what << ": " << a.body;
  }
  Answer ctx = post("/tools/get_context", "");
  EXPECT_EQ(ctx.status, 200);
  Json value = Json::parse(ctx.body, nullptr, false);
  EXPECT_TRUE(value["active_session"].is_null()) << ctx.body;
  EXPECT_TRUE(value.contains("note"));
}

// Sends a chunked body of up to `total` bytes while reading what comes back;
// answers what the server wrote and how many body bytes went out before it
// answered and closed.
struct ChunkedOutcome {
  std::string answer;
  // Counts payload without chunk framing, and counts a chunk when it is queued, so it can run
  // ahead of what was really written by one chunk.
  std::size_t sent = 0;
  bool closed = false;
};
ChunkedOutcome send_chunked(std::uint16_t port, const std::string& head, std::size_t total) {
  ChunkedOutcome out;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return out;
  // The size line is hexadecimal: 10000 is 0x10000, or 65,536 bytes, matching the payload.
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  std::string pending = head;
  while (!out.closed) {
    // The closing zero-length chunk is not sent, so a server that waits for the body's end before
    // refusing gives no answer here. Once total is reached, the loop just reads.
    if (pending.empty() && out.sent < total) {
      pending = chunk;
      out.sent += 0x10000;
    }
    // Write readiness is asked for only while something is pending; otherwise poll would return at
    // once, over and over, on a writable socket.
    pollfd p{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    // Reading comes before writing, so an early refusal is collected even while the socket would
    // still take more body.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) out.closed = true;
      else out.answer.append(buf, static_cast<std::size_t>(n));
    } else if (p.revents & POLLOUT) {
      // Without MSG_DONTWAIT a full socket buffer could block this call and the answer would go
      // unread. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that ends the
      // test program.
      ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN) pending.clear();
    }
  }
  ::close(fd);
  return out;
}

TEST_F(Routes, ChunkedBodiesPastTheLimitAreRefusedWhileTheyArrive) {
  constexpr std::size_t kHuge = 200u << 20;
  struct Case {
    const char* target;
    const char* body_start;  // of the answer after its head
  } cases[] = {
      {"/message?sessionId=x", "Failed to buffer the request body: length limit exceeded"},
      {"/tools/set_context", R"({"error":"The request body is larger than 2 MiB"})"},
      {"/ollama/chat", "Failed to buffer the request body: length limit exceeded"},
      {"/ollama/stream", "Failed to buffer the request body: length limit exceeded"},
  };
  for (const auto& c : cases) {
    const std::string head = std::string("POST ") + c.target + " HTTP/1.1\r\n" + headers() +
                             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    ChunkedOutcome out = send_chunked(port, head, kHuge);
    // rfind with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(out.answer.rfind("HTTP/1.1 413 ", 0), 0u) << c.target << ": " << out.answer.substr(0, 200);
    EXPECT_NE(out.answer.find(std::string("\r\n\r\n") + c.body_start), std::string::npos) << c.target;
    EXPECT_TRUE(out.closed) << c.target;
    // A quarter of 200 MiB is 50 MiB, far above the 2 MiB limit, which leaves room for data
    // already in socket buffers when the server refuses.
    EXPECT_LT(out.sent, kHuge / 4) << c.target << ": the body was read on long after the limit";
  }
  // A chunked body within the limit is read whole.
  const std::string body = R"({"session_id":"ra_1"})";
  Connection c(port);
  // The body is 21 bytes, so its size line reads 15 in hexadecimal; the zero-size chunk then ends
  // it.
  c.send("POST /tools/set_context HTTP/1.1\r\n" + headers() +
         "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
         fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", body.size(), body));
  std::string raw = c.read_until("\x01never\x01");
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 ", 0), 0u) << raw.substr(0, 200);
  EXPECT_NE(raw.find("Context set to session 'ra_1'"), std::string::npos) << raw;
}

TEST_F(Routes, APostWithoutBodyFramingHasNoBody) {
  // Neither Content-Length nor Transfer-Encoding: the request ends with its
  // head, and the tool runs with null arguments at once.
  Connection c(port);
  c.send("POST /tools/set_context HTTP/1.1\r\n" + headers() + "\r\n");
  // The wait ends at the expected text, so the server need not close the connection. A server that
  // waited for a body would run into the 3 seconds and fail the next check.
  std::string raw = c.read_until("Context set to session", std::chrono::seconds(3));
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 ", 0), 0u) << raw.substr(0, 200);
  EXPECT_NE(raw.find("Context set to session 'ra_1'"), std::string::npos) << raw;
}

TEST_F(Routes, OpenApiDocumentIsServed) {
  Answer a = exchange(port, "GET", "/openapi.json", headers());
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.has_header("content-type: application/json"));
  EXPECT_EQ(a.body.rfind("{\"info\":{\"contact\":", 0), 0u) << a.body.substr(0, 80);
  Json doc = Json::parse(a.body, nullptr, false);
  EXPECT_EQ(doc["servers"][0]["url"], "http://localhost:" + std::to_string(port));
  // Adding or removing a documented path changes this number.
  EXPECT_EQ(doc["paths"].size(), 51u);
}

}  // namespace
}  // namespace mcp_message_route_test
