// The JSON-RPC records, the method dispatch, the tool dispatcher with its
// session resolution and context tools, the tool result shape, the REST
// reply rule and the OpenAPI document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mcp/jsonrpc.hpp"
#include "mcp/server/openapi.hpp"
#include "mcp/tool_content.hpp"
#include "mcp/tools/catalogue.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "mcp/tools/history_hook.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp_rpc_test {
namespace {

using Json = nlohmann::json;
using regex_analysis::session::SharedSessions;

TEST(JsonRpcReader, UnreadableBodiesGiveTheReaderText) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"([{"jsonrpc":"2.0","method":"initialize"}])",
       "invalid type: sequence, expected struct JsonRpcRequest at line 1 column 41"},
      {"7", "invalid type: integer `7`, expected struct JsonRpcRequest at line 1 column 1"},
      {R"({"jsonrpc":"2.0"})", "missing field `method` at line 1 column 17"},
      {R"({"method":"x"})", "missing field `jsonrpc` at line 1 column 14"},
      {R"({"jsonrpc":"2.0","method":5})", "invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"({"jsonrpc":"2.0","method":"a","method":"b"})", "duplicate field `method` at line 1 column 43"},
  };
  for (const auto& c : cases) {
    auto r = mcp::protocol::read_request(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
  }
}

TEST(JsonRpcReader, IdsKeepTheirTypeAndNullMeansAbsent) {
  auto r = mcp::protocol::read_request(R"( {"jsonrpc":"1.0","id":"abc","method":"m","params":null,"x":1} )");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->id, Json("abc"));
  EXPECT_FALSE(r->params);
  auto n = mcp::protocol::read_request(R"({"jsonrpc":"2.0","id":null,"method":"m"})");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->id);
  auto trailing = mcp::protocol::read_request(R"({"jsonrpc":"2.0","method":"m"} x)");
  EXPECT_FALSE(trailing);
}

TEST(JsonRpcWriter, ParseErrorAndInvalidUtf8) {
  EXPECT_EQ(mcp::protocol::write_compact(mcp::protocol::parse_error_response("oops at line 1 column 0")),
            R"({"error":{"code":-32700,"message":"Parse error: oops at line 1 column 0"},"id":null,"jsonrpc":"2.0"})");
  // Writing never fails: a broken text is replaced, never thrown on.
  EXPECT_EQ(mcp::protocol::write_compact(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

struct Dispatch : ::testing::Test {
  command_layer::SharedState registries;
  std::shared_ptr<SharedSessions> sessions = std::make_shared<SharedSessions>();
  mcp::tools::StatePtr state;

  void SetUp() override {
    registries.put(sessions);
    state = std::make_shared<const mcp::McpState>(mcp::McpState::create(registries, nullptr, 4242, "t", false));
    *state->llm_history_enabled->lock_even_if_poisoned() = false;  // the history test turns it on
  }
  std::string open_session() { return (*sessions->lock())->create_session("file_1"); }
  Json rpc(const std::string& body) {
    auto request = mcp::protocol::read_request(body);
    EXPECT_TRUE(request) << body;
    return mcp::tools::dispatch(state, *request);
  }
  std::string call_error(const Json& params) {
    auto r = mcp::tools::call_tool(state, params);
    return r ? "(no error) " + r->dump() : r.error();
  }
  static std::string text_of(const Json& result) { return result["content"][0]["text"].get<std::string>(); }
};

TEST_F(Dispatch, InitializeExchangeAndMethods) {
  EXPECT_EQ(mcp::protocol::write_compact(rpc(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})")),
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
            R"("serverInfo":{"name":"tarnvale","version":"2.0.2"}}})");
  EXPECT_TRUE(rpc(R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})").is_null());
  EXPECT_EQ(mcp::protocol::write_compact(rpc(R"({"jsonrpc":"2.0","id":null,"method":"Initialize"})")),
            R"({"error":{"code":-32601,"message":"Method not found: Initialize"},"jsonrpc":"2.0"})");
  EXPECT_EQ(mcp::protocol::write_compact(rpc(R"({"jsonrpc":"2.0","id":"p","method":"ping"})")),
            R"({"id":"p","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(rpc(R"({"jsonrpc":"2.0","id":"abc","method":"nope"})")["id"], Json("abc"));

  Json list = rpc(R"({"jsonrpc":"2.0","id":2.5,"method":"tools/list"})");
  EXPECT_EQ(list["id"], Json(2.5));
  const auto& tools = list["result"]["tools"];
  auto catalogue = mcp::tools::all_tools();
  ASSERT_EQ(tools.size(), 51u);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    EXPECT_EQ(tools[i].size(), 3u);
    EXPECT_EQ(tools[i]["name"], std::string(catalogue[i].name));
    EXPECT_EQ(tools[i]["inputSchema"], catalogue[i].input_schema);
  }

  Json failed = rpc(R"({"jsonrpc":"2.0","id":[1],"method":"tools/call"})");
  EXPECT_EQ(mcp::protocol::write_compact(failed),
            R"({"id":[1],"jsonrpc":"2.0","result":{"content":[{"text":"Missing params","type":"text"}],"isError":true}})");
}

TEST_F(Dispatch, NotificationsAreCarriedOutAndNeverAnswered) {
  for (const char* body : {R"({"jsonrpc":"2.0","method":"Initialize"})", R"({"jsonrpc":"2.0","method":"ping"})",
                           R"({"jsonrpc":"2.0","method":"initialize","params":{}})",
                           R"({"jsonrpc":"2.0","method":"tools/list"})",
                           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                           R"({"jsonrpc":"2.0","method":"tools/call"})"}) {
    auto request = mcp::protocol::read_request(body);
    ASSERT_TRUE(request) << body;
    EXPECT_TRUE(request->notification) << body;
    EXPECT_TRUE(mcp::tools::dispatch(state, *request).is_null()) << body;
  }
  // A null id is a request all the same.
  EXPECT_FALSE(mcp::protocol::read_request(R"({"jsonrpc":"2.0","id":null,"method":"m"})")->notification);
  // The call of a notification still takes effect.
  const std::string id = open_session();
  EXPECT_TRUE(rpc(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"set_context"}})").is_null());
  EXPECT_EQ(state->context->lock_even_if_poisoned()->active_session, id);
}

TEST_F(Dispatch, RoutingTableFollowsTheCatalogue) {
  auto catalogue = mcp::tools::all_tools();
  auto table = mcp::tools::routing_table();
  ASSERT_EQ(table.size(), catalogue.size());
  int s = 0, st = 0, a = 0, sa = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, catalogue[i].name);
    using enum mcp::tools::ArgumentSet;
    s += table[i].receives == S;
    st += table[i].receives == St;
    a += table[i].receives == A;
    sa += table[i].receives == SA;
  }
  EXPECT_EQ(std::tuple(s, st, a, sa), std::tuple(41, 4, 1, 3));
}

TEST_F(Dispatch, FailuresHaveTheirExactTexts) {
  struct Case {
    Json params;
    const char* error;
  } cases[] = {
      {Json(5), "Missing tool name"},
      {Json{{"name", 5}}, "Missing tool name"},
      {Json{{"name", "Get_context"}}, "Unknown tool: Get_context"},
      {Json{{"name", "get_tree"}}, "No session_id and no active context. Call set_context first."},
      {Json{{"name", "get_tree"}, {"arguments", {{"session_id", 3}}}},
       "No session_id and no active context. Call set_context first."},
      {Json{{"name", "set_context"}}, "No sessions open in Sablemoor. Open a log file first."},
      {Json{{"name", "set_context"}, {"arguments", {{"session_id", "ra_9"}}}}, "Session 'ra_9' not found"},
      {Json{{"name", "get_tree"}, {"arguments", {{"session_id", "ra_9"}}}}, "Session 'ra_9' not found"},
      {Json{{"name", "test_regex"}}, "Missing pattern"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.params), c.error) << c.params.dump();
  EXPECT_EQ(call_error(std::optional<Json>{}.value_or(Json())), "Missing tool name");
  EXPECT_EQ(mcp::tools::call_tool(state, std::nullopt).error(), "Missing params");
}

TEST_F(Dispatch, SessionResolutionWithNoneOneAndSeveralSessions) {
  const Json none = Json{{"name", "set_context"}};
  EXPECT_EQ(call_error(none), "No sessions open in Sablemoor. Open a log file first.");

  const std::string first = open_session();
  auto one = mcp::tools::call_tool(state, none);
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(text_of(*one), "{\n  \"active_session\": \"" + first + "\",\n  \"message\": \"Context set to session '" +
                               first +
                               "'. \\nIMPORTANT: this writes to a PROCESS-GLOBAL context that every MCP client "
                               "shares \u2014 REST callers SHOULD pass session_id explicitly in each tool body "
                               "rather than relying on this. SSE clients can rely on it within a single connection. "
                               "If you are seeing get_context return null right after this call, you are using REST "
                               "and another client cleared it; pass session_id explicitly going forward.\"\n}");
  EXPECT_EQ(mcp::tools::resolve_session_id(*state, Json()).value(), first);
  EXPECT_EQ(mcp::tools::resolve_session_id(*state, Json{{"session_id", "ra_77"}}).value(), "ra_77")
      << "an explicit text wins and is not checked";

  const std::string second = open_session();
  EXPECT_EQ(call_error(none),
            "Missing session_id \u2014 multiple sessions are open. Call list_sessions to see them, then pass the "
            "correct session_id.");
  // With several open there is no guessing, but a named one is taken.
  auto named = mcp::tools::call_tool_by_name(state, "set_context", Json{{"session_id", second}});
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(mcp::tools::resolve_session_id(*state, Json::array()).value(), second);
}

TEST_F(Dispatch, GetContextText) {
  (*state->context->lock())->set_selected_node("ra_4", "n_2");
  auto r = mcp::tools::call_tool_by_name(state, "get_context", nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(text_of(*r),
            "{\n  \"active_session\": \"ra_4\",\n  \"note\": \"This context is shared across ALL MCP clients "
            "connected to this Sablemoor process. REST callers should pass session_id in each tool body for "
            "predictable behaviour; SSE clients can rely on set_context within their session.\",\n"
            "  \"selected_capture_ref\": null,\n  \"selected_node_id\": \"n_2\",\n  \"selected_session_id\": \"ra_4\"\n}");
  EXPECT_EQ(*r, *mcp::tools::call_tool(state, Json{{"name", "get_context"}}));
}

TEST_F(Dispatch, HistoryFileAndNodeRowsCappedAt500) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("sablemoor-history-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tmp");
  // History lives in the user's private temporary folder, whatever folder
  // the tree's filter file is in.
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> saved_tmpdir = old_tmpdir ? std::optional<std::string>(old_tmpdir) : std::nullopt;
  ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  const std::string id = open_session();
  (*sessions->lock())->get_session(id)->tree.sessionFilePath = (dir / "saved.filter").string();
  *state->llm_history_enabled->lock_even_if_poisoned() = true;

  auto history_rows = [&] {
    auto lock = sessions->lock();
    for (auto& [nid, node] : (*lock)->get_session(id)->tree.nodes)
      if (node.nodeKind == regex_analysis::model::NodeKind::llmHistory) return node.rows().to_vector();
    return std::vector<regex_analysis::model::ResultLine>{};
  };
  // An S tool with no session anywhere writes nothing.
  EXPECT_EQ(call_error(Json{{"name", "get_tree"}}), "No session_id and no active context. Call set_context first.");
  EXPECT_FALSE(state->history_path_for_session(id));

  ASSERT_TRUE(mcp::tools::call_tool_by_name(state, "set_context", Json{{"session_id", id}, {"z", 1}, {"a", "x"}}));
  const fs::path file =
      dir / "tmp" / ("sablemoor-" + std::to_string(::geteuid())) / "tarnvale_llmhistory" / (id + ".llmhistory.jsonl");
  EXPECT_EQ(state->history_path_for_session(id), file);
  EXPECT_FALSE(fs::exists(dir / (id + ".llmhistory.jsonl")));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(call_error(Json{{"name", "nope"}}), "Unknown tool: nope");
  {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"lineNumber":1,"originalText":"[tool:set_context] a=\"x\" z=1","displayText":)"
                        R"("[tool:set_context] a=\"x\" z=1","decorations":[],"captures":[],"captureStyles":{}})");
    EXPECT_NE(lines[1].find("\"[result:set_context] message=Context set to session '" + id + "'."), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(" active_session=" + id), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("\"[tool:FAILED:nope] error: Unknown tool: nope\""), std::string::npos) << lines[3];
  }
  auto rows = history_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].displayText, "[tool:nope] null");

  for (int i = 0; i < 248; ++i) ASSERT_TRUE(mcp::tools::call_tool_by_name(state, "get_context", nullptr));
  EXPECT_EQ(history_rows().size(), 500u);
  EXPECT_EQ(history_rows().back().lineNumber, 500u);
  ASSERT_TRUE(mcp::tools::call_tool_by_name(state, "get_context", nullptr));
  rows = history_rows();
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.front().lineNumber, 3u);
  EXPECT_EQ(rows.back().lineNumber, 502u);
  EXPECT_EQ(rows.back().displayText.rfind("[result:get_context] ", 0), 0u);
  if (saved_tmpdir) ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
  else ::unsetenv("TMPDIR");
  fs::remove_all(dir);
}

TEST(ToolContent, TextAndPrettyJson) {
  EXPECT_EQ(mcp::protocol::write_compact(mcp::protocol::text_content("")),
            R"({"content":[{"text":"","type":"text"}]})");
  EXPECT_EQ(mcp::protocol::json_content(Json{{"b", 1}, {"a", Json::array()}})["content"][0]["text"],
            "{\n  \"a\": [],\n  \"b\": 1\n}");
  EXPECT_EQ(mcp::protocol::text_content("{\"x\":1}")["content"][0]["text"], "{\"x\":1}");
}

TEST(RestReply, UnwrapRule) {
  using mcp::server::openapi::unwrap_result;
  using mcp::protocol::text_content;
  struct Case {
    std::expected<Json, std::string> outcome;
    int status;
    Json value;
  } cases[] = {
      {std::unexpected(std::string("Unknown tool: x")), 400, Json{{"error", "Unknown tool: x"}}},
      {text_content("Done"), 200, Json{{"result", "Done"}}},
      {text_content(" 42 "), 200, Json(42)},
      {text_content("null"), 200, Json(nullptr)},
      {mcp::protocol::json_content(Json{{"k", {1, 2}}}), 200, Json{{"k", {1, 2}}}},
      {Json{{"content", Json::array({{{"type", "text"}}})}}, 200, Json{{"content", Json::array({{{"type", "text"}}})}}},
      {Json{{"other", 1}}, 200, Json{{"other", 1}}},
  };
  for (const auto& c : cases) {
    auto [status, value] = unwrap_result(c.outcome);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(value, c.value);
  }
  Json failed = text_content("{\"a\":1}");
  failed["isError"] = true;
  failed["content"].push_back({{"text", "ignored"}});
  EXPECT_EQ(unwrap_result(failed).second, (Json{{"a", 1}}));
}

TEST(OpenApi, SummaryRule) {
  using mcp::server::openapi::summary_of;
  EXPECT_EQ(summary_of("First line\r\nsecond", "n"), "First line");
  EXPECT_EQ(summary_of("\nstarts with a break", "n"), "");
  EXPECT_EQ(summary_of("", "the_name"), "the_name");
  EXPECT_EQ(summary_of("ends in CR\r", "n"), "ends in CR\r");
  EXPECT_EQ(summary_of(std::string(200, 'x'), "n"), std::string(120, 'x'));
  std::string accents;
  for (int i = 0; i < 130; ++i) accents += "\u00e9";
  EXPECT_EQ(summary_of(accents, "n").size(), 240u) << "120 characters, never cut inside one";
}

TEST(OpenApi, DocumentShape) {
  Json doc = mcp::server::openapi::generate(8123);
  std::vector<std::string> keys;
  for (auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"info", "openapi", "paths", "servers"}));
  EXPECT_EQ(doc["servers"], Json::parse(R"([{"description":"Local Sablemoor instance","url":"http://localhost:8123"}])"));
  EXPECT_EQ(doc["info"]["version"], "2.0.2");
  const auto& paths = doc["paths"];
  ASSERT_EQ(paths.size(), 51u);
  std::vector<std::string> names;
  for (auto& [k, v] : paths.items()) names.push_back(k);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_LT(std::find(names.begin(), names.end(), "/tools/add_chart"),
            std::find(names.begin(), names.end(), "/tools/set_context"));

  auto catalogue = mcp::tools::all_tools();
  for (const auto& tool : catalogue) {
    const Json& op = paths["/tools/" + std::string(tool.name)]["post"];
    const Json& required = tool.input_schema.contains("required") ? tool.input_schema["required"] : Json();
    EXPECT_EQ(op["requestBody"]["required"], required.is_array() && !required.empty()) << tool.name;
    // The 3.0 form of the schema: one type with `nullable`, no empty list
    // of required keys; everything else as the catalogue has it.
    const Json& schema = op["requestBody"]["content"]["application/json"]["schema"];
    EXPECT_EQ(schema["type"], "object") << tool.name;
    EXPECT_EQ(schema.contains("required"), required.is_array() && !required.empty()) << tool.name;
    EXPECT_EQ(schema["properties"].size(), tool.input_schema["properties"].size()) << tool.name;
  }
  const Json& range = paths["/tools/update_node"]["post"]["requestBody"]["content"]["application/json"]["schema"]
                           ["properties"]["range"];
  EXPECT_EQ(range, (Json{{"description", "Set/update range constraint; pass null to clear"},
                         {"nullable", true},
                         {"properties", {{"end_line", {{"type", "integer"}}}, {"start_line", {{"type", "integer"}}}}},
                         {"type", "object"}}));
  const auto& get_context = catalogue[1];
  Json expected = {{"post",
                    {{"description", std::string(get_context.description)},
                     {"operationId", "get_context"},
                     {"requestBody",
                      {{"content", {{"application/json", {{"schema", {{"properties", Json::object()},
                                                                      {"type", "object"}}}}}}},
                       {"required", false}}},
                     {"responses",
                      {{"200",
                        {{"content", {{"application/json", {{"schema", {{"type", "object"}}}}}}},
                         {"description", "Tool result"}}},
                       {"400", {{"description", "Bad request / unknown tool"}}},
                       {"500", {{"description", "Tool execution error"}}}}},
                     {"summary", mcp::server::openapi::summary_of(get_context.description, "get_context")}}}};
  EXPECT_EQ(paths["/tools/get_context"], expected);
}

}  // namespace
}  // namespace mcp_rpc_test

namespace mcp_history_text_test {
namespace {

using Json = nlohmann::json;
using namespace mcp::tools::history_hook;

TEST(HistoryTexts, CompactArgsAndResultSummary) {
  EXPECT_EQ(compact_args(Json::array({1, "a"})), R"([1,"a"])");
  EXPECT_EQ(compact_args(Json{{"session_id", "ra_1"}}), "");
  EXPECT_EQ(compact_args(Json{{"b", {{"k", 1}}}, {"a", std::string(70, 'x')}, {"session_id", "s"}}),
            "a=\"" + std::string(60, 'x') + "\" b={\"k\":1}");
  EXPECT_EQ(summarise_result(mcp::protocol::text_content("Done")), R"({"content":[{"text":"Done","type":"text"}]})");
  EXPECT_EQ(summarise_result(mcp::protocol::json_content(Json{{"status", "done"}, {"count", 3}, {"other", 1}})),
            "count=3 status=done");
  EXPECT_EQ(summarise_result(mcp::protocol::json_content(Json{{"other", 1}})), R"({"other":1})");
  EXPECT_EQ(summarise_result(Json(7)), "7");
}

}  // namespace
}  // namespace mcp_history_text_test
