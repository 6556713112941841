// Tool calls that wait (wait_until_idle on a session whose run goes on),
// many at once over REST and over the message route: a few wait, the rest
// are refused at once, and a quick call is still answered while they wait.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <vector>

#include <nlohmann/json.hpp>

#include "env_fixture.hpp"
#include "http_probe.hpp"
#include "mcp/server/running_server.hpp"
#include "mcp/server/waiting_calls.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp_waiting_calls_test {
namespace {

using namespace mcp_probe;
using Json = nlohmann::json;

constexpr int kManyCalls = 48;  // more than the server has workers and connections for
// Names the session that SetUp creates and ties to run_1. The 60 s timeout is meant to outlast a
// test, so that a waiting call ends through end_run() and not by running out of time.
const std::string kWait = R"({"session_id":"ra_1","timeout_ms":60000})";

struct WaitingCalls : mcp_env::EnvFixture {
  command_layer::SharedState registries;
  std::optional<mcp::McpState> state;
  std::shared_ptr<mcp::server::RunningServer> server;
  std::uint16_t port = 0;

  void SetUp() override {
    EnvFixture::SetUp();
    auto sessions = std::make_shared<regex_analysis::session::SharedSessions>();
    (*sessions->lock())->create_session("file_1");
    registries.put(sessions);
    // The port is picked before the server exists because both the state and the request headers
    // need it.
    port = free_port();
    state = mcp::McpState::create(registries, nullptr, port, "tok", false);
    *state->llm_history_enabled->lock_even_if_poisoned() = false;
    // A run of the session that goes on until the test ends it.
    (*state->runs->lock_even_if_poisoned())["run_1"] = mcp::McpRun{.session_id = "ra_1"};
    // The session and its unfinished run are in place by now, so the first wait_until_idle call
    // already finds something to wait for. The tests go on changing the run through state after
    // this.
    auto started = mcp::server::RunningServer::start(*state, {});
    // A failed start leaves SetUp with server still null, which is why TearDown tests it before
    // calling stop.
    ASSERT_TRUE(started) << started.error();
    server = *started;
  }
  void TearDown() override {
    // Ending the run comes first: calls may still be waiting, after a failed assertion too, and
    // their 60 s is far more than the 5 s stop gets.
    end_run();
    if (server) server->stop(std::chrono::seconds(5));
    EnvFixture::TearDown();
  }
  // The lock lasts until the end of the statement, so the status is written under it. Calling this
  // again, as TearDown does after the REST test, just sets Done once more.
  void end_run() { (*state->runs->lock_even_if_poisoned())["run_1"].status = mcp::McpRunStatus::Done; }
  std::string headers() const { return host(port) + "Authorization: Bearer tok\r\nContent-Type: application/json\r\n"; }
  std::string post_request(const std::string& target, const std::string& body) const {
    return "POST " + target + " HTTP/1.1\r\n" + headers() + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
};

TEST_F(WaitingCalls, ManyWaitingRestCallsLeaveRoomForOthers) {
  std::vector<std::unique_ptr<Connection>> waiting;
  for (int i = 0; i < kManyCalls; ++i) {
    waiting.push_back(std::make_unique<Connection>(port));
    // Only sends; no answer is read until all 48 requests are out, so they are pending together.
    waiting.back()->send(post_request("/tools/wait_until_idle", kWait));
  }
  // The calls past the limit are refused at once.
  const std::string refusal =
      R"({"error":"Too many wait_until_idle calls are waiting already (4); try again once one has ended"})";
  int refused = 0;
  // A waiting call sends no refusal, so its read gives up after 200 ms; with 4 waiting that adds
  // about 0.8 s. Each match adds 1, giving 48 - 4 = 44.
  for (auto& c : waiting) refused += c->read_until(refusal, std::chrono::milliseconds(200)).find(refusal) != std::string::npos;
  EXPECT_EQ(refused, kManyCalls - static_cast<int>(mcp::server::kMaxWaitingCalls));

  // Sent before end_run(), while the accepted calls still hold their places.
  Answer listed = exchange(port, "POST", "/tools/list_sessions", headers(), "{}");
  EXPECT_EQ(listed.status, 200);
  EXPECT_NE(listed.body.find("\"ra_1\""), std::string::npos) << listed.body;

  // The ones that waited answer once the run has ended.
  end_run();
  int idle = 0;
  // Refused connections are read again too, but add 0 because their answer has no idle field.
  for (auto& c : waiting) idle += c->read_until("\"idle\":true").find("\"idle\":true") != std::string::npos;
  EXPECT_EQ(idle, static_cast<int>(mcp::server::kMaxWaitingCalls));
}

TEST_F(WaitingCalls, ManyWaitingMessagesLeaveRoomForOthers) {
  Connection stream(port);
  stream.send("GET /sse HTTP/1.1\r\n" + headers() + "\r\n");
  std::smatch m;
  const std::string opened = stream.read_until("\n\n\r\n");
  ASSERT_TRUE(std::regex_search(opened, m, std::regex("sessionId=([0-9a-f-]{36})"))) << opened;
  const std::string target = "/message?sessionId=" + m[1].str();
  for (int i = 0; i < kManyCalls; ++i) {
    const std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                             R"(,"method":"tools/call","params":{"name":"wait_until_idle","arguments":)" + kWait + "}}";
    // 202 only acknowledges the message; results and refusals alike arrive on the event stream.
    ASSERT_EQ(exchange(port, "POST", target, headers(), body).status, 202);
  }
  ASSERT_EQ(exchange(port, "POST", target, headers(),
                     R"({"jsonrpc":"2.0","id":"quick","method":"tools/call","params":{"name":"list_sessions"}})")
                .status,
            202);
  // The checks below see only what the stream carried up to the quick answer, so the refusals have
  // to arrive before it.
  const std::string seen = stream.read_until("\"id\":\"quick\"");
  EXPECT_NE(seen.find("\"id\":\"quick\""), std::string::npos) << seen.substr(0, 400);
  // Here the tool's result is JSON inside a JSON string, hence the escaped quotes, unlike in the
  // REST answer.
  EXPECT_EQ(seen.find("\\\"idle\\\": true"), std::string::npos) << "a waiting call ended before the run";
  std::size_t refusals = 0;
  for (std::size_t at = seen.find("Too many wait_until_idle calls"); at != std::string::npos;
       at = seen.find("Too many wait_until_idle calls", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, kManyCalls - mcp::server::kMaxWaitingCalls);
}

}  // namespace
}  // namespace mcp_waiting_calls_test
