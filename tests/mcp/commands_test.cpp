// The interface commands of the agent server and their exact answers.
#include <gtest/gtest.h>

#include "app/cli_launch.hpp"
#include "app/command_setup.hpp"
#include "command_layer/command_registry.hpp"
#include "env_fixture.hpp"
#include "http_probe.hpp"
#include "mcp/state.hpp"

namespace mcp_commands_test {
namespace {

using command_layer::Json;

// Sets up the application's shared state and its full command set, then calls commands by name as
// the interface does. The registry is built on state and events, which are declared before it and
// so outlive it.
struct McpCommands : mcp_env::EnvFixture {
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  std::unique_ptr<command_layer::CommandRegistry> registry;

  // The environment is redirected before any application state is built. The shared state is
  // filled before the registry is made on it, and the commands are registered last.
  void SetUp() override {
    EnvFixture::SetUp();
    app::build_shared_state(state, app::cli_launch::LaunchConfig{});
    registry = std::make_unique<command_layer::CommandRegistry>(state, events);
    app::register_all_commands(*registry);
  }
  // Stops a server that a test left running, for instance after a failed assertion. With none
  // running the command answers an error, which is ignored. The registry goes before the base
  // class restores the environment and deletes the folder.
  void TearDown() override {
    (void)registry->call("mcp_stop");
    registry.reset();
    EnvFixture::TearDown();
  }
  command_layer::Reply call(const std::string& name, Json args = Json::object()) {
    return registry->call(name, std::move(args));
  }
};

// Stopping and clearing the history need a running server and refuse without one. The selection
// and the history switch are accepted at any time and answer null.
TEST_F(McpCommands, AnswersWithoutAServer) {
  EXPECT_EQ(call("mcp_status")->dump(), R"({"running":false})");
  EXPECT_EQ(call("mcp_stop").error(), "MCP server is not running");
  EXPECT_EQ(call("mcp_clear_llm_history", {{"sessionId", "ra_1"}}).error(), "MCP server is not running");
  EXPECT_EQ(*call("mcp_set_selected_node", {{"sessionId", "ra_1"}, {"nodeId", "n"}}), Json(nullptr));
  EXPECT_EQ(*call("mcp_set_selected_capture", {{"captureRef", "c"}}), Json(nullptr));
  EXPECT_EQ(*call("mcp_set_llm_history_enabled", {{"enabled", false}}), Json(nullptr));
  // Port 0 is a readable number and so gets the message about the range, while a missing port
  // already fails when the arguments are read.
  EXPECT_EQ(call("mcp_start", {{"port", 0}}).error(), "port must be a valid port number (1–65535), got '0'");
  EXPECT_TRUE(call("mcp_start", Json::object()).error().starts_with("invalid args `port` for command `mcp_start`"));
}

TEST_F(McpCommands, StartStatusRegenerateAndStop) {
  const std::uint16_t port = mcp_probe::free_port();
  const std::string p = std::to_string(port);
  auto started = call("mcp_start", {{"port", port}});
  ASSERT_TRUE(started) << started.error();
  // Read after the start, from the token file in this test's own preferences folder.
  const std::string token = *stored_token();
  EXPECT_EQ(started->get<std::string>(), "http://127.0.0.1:" + p + "/sse?token=" + token);

  Json status = *call("mcp_status");
  // The whole text is compared, so the names and order of the keys count as well. The token
  // appears in both full addresses and is absent from url_without_token.
  EXPECT_EQ(status.dump(), R"({"clients":0,"openapi_url":"http://127.0.0.1:)" + p + "/openapi.json?token=" + token +
                               R"(","port":)" + p + R"(,"running":true,"runs":0,"token":")" + token +
                               R"(","url":"http://127.0.0.1:)" + p + "/sse?token=" + token +
                               R"(","url_without_token":"http://127.0.0.1:)" + p + R"(/sse"})");
  // A different port makes no difference: a second start is refused while one server runs.
  EXPECT_EQ(call("mcp_start", {{"port", port + 1}}).error(), "MCP server already running");
  // The same request was refused without a server; now it succeeds although no such session was
  // opened here.
  EXPECT_EQ(*call("mcp_clear_llm_history", {{"sessionId", "ra_1"}}), Json(nullptr));

  auto fresh = call("mcp_regenerate_token");
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->get<std::string>(), token);
  // The new token reaches the store at once, while the status below still reports the one the
  // server was started with.
  EXPECT_EQ(stored_token(), fresh->get<std::string>());
  EXPECT_EQ((*call("mcp_status"))["token"], token) << "the running server keeps its token";

  EXPECT_EQ(*call("mcp_stop"), Json(nullptr));
  EXPECT_EQ(call("mcp_stop").error(), "MCP server is not running");
  EXPECT_EQ(call("mcp_status")->dump(), R"({"running":false})");
}

TEST_F(McpCommands, SetBatchRefusesMalformedRowsAndIsReadByAServerStartedLater) {
  // Each entry pairs arguments with the exact error. The messages name the place of the fault,
  // from the whole list down to a row by its index.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json::object(), "invalid args `workspaces` for command `mcp_set_batch`: command mcp_set_batch missing required key workspaces"},
      {{{"workspaces", "a"}}, "invalid args `workspaces` for command `mcp_set_batch`: expected an array"},
      {{{"workspaces", Json::array({1})}}, "invalid args `workspaces[0]` for command `mcp_set_batch`: expected an object"},
      {{{"workspaces", Json::array({{{"name", "a"}, {"filePath", "/a"}}})}},
       "invalid args `workspaces[0]` for command `mcp_set_batch`: status must be a string"},
      {{{"workspaces", Json::array({{{"name", "a"}, {"filePath", "/a"}, {"status", "loaded"}, {"sessionId", 3}}})}},
       "invalid args `workspaces[0]` for command `mcp_set_batch`: sessionId must be a string or null"},
  };
  for (const auto& [args, error] : refused) EXPECT_EQ(call("mcp_set_batch", args).error(), error) << args.dump();
  EXPECT_TRUE(mcp::process_batch(state)->lock_even_if_poisoned()->workspaces.empty()) << "a refused batch sets nothing";

  // The second row has a null session id, which is accepted and stored as an empty string.
  Json rows = Json::array({{{"name", "a.log"}, {"filePath", "/w/a.log"}, {"sessionId", "ra_1"}, {"status", "loaded"}},
                           {{"name", "b.log"}, {"filePath", "/w/b.log"}, {"sessionId", nullptr}, {"status", "failed"}}});
  ASSERT_EQ(*call("mcp_set_batch", {{"batchPath", "/w/two.tvworkspace"}, {"workspaces", rows}}), Json(nullptr));
  // Created after the command has run, from the same shared state, and it still finds the batch:
  // the batch lives with the state and not with a server.
  auto server = mcp::McpState::create(state, nullptr, 1, "t", false);
  {
    // The enclosing block releases this lock before mcp_set_batch is called again, since that
    // command has to write to the same batch.
    auto batch = server.batch->lock_even_if_poisoned();
    EXPECT_EQ(batch->batch_path, std::filesystem::path("/w/two.tvworkspace"));
    ASSERT_EQ(batch->workspaces.size(), 2u);
    EXPECT_EQ(batch->workspaces[0].session_id, "ra_1");
    EXPECT_EQ(batch->workspaces[1].session_id, "");
    EXPECT_EQ(batch->workspaces[1].status, "failed");
  }
  // A workspace loaded later replaces the batch, also for the server already made.
  ASSERT_EQ(*call("mcp_set_batch", {{"workspaces", Json::array({rows[1]})}}), Json(nullptr));
  auto batch = server.batch->lock_even_if_poisoned();
  // Leaving out batchPath clears the earlier path instead of keeping it.
  EXPECT_EQ(batch->batch_path, std::nullopt);
  ASSERT_EQ(batch->workspaces.size(), 1u);
  EXPECT_EQ(batch->workspaces[0].name, "b.log");
}

}  // namespace
}  // namespace mcp_commands_test
