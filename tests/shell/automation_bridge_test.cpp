// The automation bridge's JSON-RPC handling, without a page: requests and
// notifications, the grant that the set-up hook gives, and the tools that
// need no page.
#include <gtest/gtest.h>

#include "command_layer/written_json.hpp"
#include "shell/automation/automation_bridge.hpp"

namespace {

using command_layer::Json;

// A bridge with two commands behind it and no page connected. Members are destroyed in reverse
// order, so the bridge goes before the dispatcher it was attached to, and the registry before the
// state and events it refers to.
struct Fixture {
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  command_layer::CommandRegistry registry{state, events};
  // Left empty at first so that the constructor can build it after both commands are in the
  // registry.
  std::optional<shell::Dispatcher> dispatcher;
  shell::automation::AutomationBridge bridge{shell::automation::config_for_port(9000), "t"};
  Fixture() {
    registry.add("test_mode_status", command_layer::Mode::Sync, [](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
      return Json(9000);
    });
    registry.add("ra_get_graph_data", command_layer::Mode::Sync, [](const command_layer::Args&, command_layer::CommandContext&) -> command_layer::Reply {
      const std::string text = R"({"type":"graphError","message":"é"})";
      return command_layer::written_json(std::vector<std::uint8_t>(text.begin(), text.end()));
    });
    dispatcher.emplace(registry);
    bridge.attach(*dispatcher, "page-token", {"http://127.0.0.1:1"}, nullptr);
  }
  // Wraps a tool name and its arguments in a JSON-RPC tools/call request. The fixed id 7 lets a
  // test check that the answer carries the id of its request.
  Json call(const char* name, Json args = Json::object()) {
    return bridge.handle(Json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"},
                              {"params", {{"name", name}, {"arguments", args}}}});
  }
};

}  // namespace

TEST(AutomationBridge, PortsFollowTheTestPort) {
  // 65533 leaves just two ports above it in the 16-bit range, and the WebSocket range takes both,
  // 65534 to 65535.
  auto c = shell::automation::config_for_port(65533);
  EXPECT_EQ(c.bind_address, "127.0.0.1");
  EXPECT_EQ(c.mcp_port, 65533);
  EXPECT_EQ(c.ws_port, 65534);
  EXPECT_EQ(c.ws_port_end, 65535);
}

TEST(AutomationBridge, ToolCallsWaitForTheGrant) {
  Fixture f;
  Json before = f.call("invoke_command", {{"name", "test_mode_status"}});
  // Before the grant a call is refused as a JSON-RPC error, not as a tool result with isError, and
  // it still carries the request's id.
  EXPECT_EQ(before["error"]["code"], -32002);
  EXPECT_EQ(before["id"], 7);
  f.bridge.grant();
  Json after = f.call("invoke_command", {{"name", "test_mode_status"}});
  EXPECT_EQ(after["result"], (Json{{"content", Json::array({Json{{"type", "text"}, {"text", "9000"}}})}, {"isError", false}}));
  // An answer the command wrote as text is that text.
  Json written = f.call("invoke_command", {{"name", "ra_get_graph_data"}});
  EXPECT_EQ(written["result"]["content"][0]["text"], R"({"type":"graphError","message":"é"})");
}

TEST(AutomationBridge, RequestsNotificationsAndErrors) {
  Fixture f;
  f.bridge.grant();
  // A message without an id is a notification, and the null value stands for having nothing to
  // send back.
  EXPECT_TRUE(f.bridge.handle(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}).is_null());
  EXPECT_EQ(f.bridge.handle(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "nope"}})["error"]["code"], -32601);
  // A missing "jsonrpc" member makes the request invalid, and so does an array in place of an
  // object, even an empty one.
  EXPECT_EQ(f.bridge.handle(Json{{"id", 1}, {"method", "ping"}})["error"]["code"], -32600);
  EXPECT_EQ(f.bridge.handle(Json::array())["error"]["code"], -32600);
  EXPECT_EQ(f.bridge.handle(Json{{"jsonrpc", "2.0"}, {"id", "a"}, {"method", "ping"}})["result"], Json::object());
  // These failures belong to the tool, so they arrive inside `result` with isError set, not as a
  // JSON-RPC error. The two eval_script cases show the order of checks: a script that is no string
  // is reported before the absent page is.
  struct Case {
    const char* tool;
    Json args;
    const char* text;
  } cases[] = {
      {"invoke_command", Json::object(), "invoke_command needs the string `name`"},
      {"invoke_command", {{"name", "get_lines"}}, "Command get_lines not found"},
      {"eval_script", {{"script", 5}}, "eval_script needs the string `script`"},
      {"eval_script", {{"script", "1"}}, "no page is connected to the automation bridge"},
      {"list_controls", Json::object(), "no page is connected to the automation bridge"},
      {"invoke_control", Json::object(), "invoke_control needs the string `id`"},
      {"screenshot", Json::object(), "screenshots need the window (SABLEMOOR_SHELL=window)"},
      {"no_such_tool", Json::object(), "unknown tool no_such_tool"},
  };
  for (auto& c : cases) {
    Json r = f.call(c.tool, c.args)["result"];
    EXPECT_EQ(r["isError"], true) << c.tool;
    EXPECT_EQ(r["content"][0]["text"], c.text) << c.tool;
  }
  Json status = f.call("page_status")["result"];
  EXPECT_EQ(status["isError"], false);
  // The tool's text is itself JSON, so it is parsed again and compared as a value, not as a
  // spelling.
  EXPECT_EQ(Json::parse(status["content"][0]["text"].get<std::string>()),
            (Json{{"connected", false}, {"title", ""}, {"href", ""}}));
}
