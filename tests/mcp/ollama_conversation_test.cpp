// The chat records and a turn's opening: the body reader's refusals with
// their statuses, the system text, the offered tools, a tool result as the
// model reads it, and what a tool call changed with the node's path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mcp/ollama/change_summary.hpp"
#include "mcp/ollama/chat_request.hpp"
#include "mcp/ollama/conversation.hpp"
#include "mcp/ollama/model_client.hpp"
#include "mcp/ollama/system_prompt.hpp"

namespace ollama_conversation_test {
namespace {

using Json = nlohmann::json;
using namespace mcp::ollama;

// Calls the chat helpers directly, with no server or model running, and follows a turn from
// request to record. A body is first read or refused with a status; the accepted request then
// decides the system text, the opening messages and the tools on offer. Tool results are turned
// into text for the model, and calls that changed a node are classified for display with that
// node's path. Most checks compare whole strings or JSON values, so a change in wording, key order
// or defaults shows up here.
TEST(OllamaChatRequest, BodiesAreReadOrRefusedWithTheirStatus) {
  // The status tells how far reading got: 415 for the content type, 400 for text that is not JSON,
  // 422 for JSON of the wrong shape. Null or missing content, an unknown role and a null
  // max_iterations are accepted; a null messages or a repeated key is not. Indexes in the texts
  // count from 0, so the third message is messages[2].
  const struct {
    const char* type;
    const char* body;
    int status;           // 0: accepted
    const char* mention;  // part of the refusal text
  } cases[] = {
      {"application/json", R"({"model":"m","messages":[],"stream":true})", 0, ""},
      {"application/json; charset=utf-8", R"({"model":"m","messages":[{"role":"user","content":null},{"role":"x"}]})", 0, ""},
      {"application/vnd.x+json", R"({"model":"m","messages":[],"max_iterations":null})", 0, ""},
      {"text/plain", R"({"model":"m","messages":[]})", 415, "application/json"},
      {"application/json", R"({"model":"m","messages":[]} x)", 400, ""},
      {"application/json", R"({"messages":[]})", 422, "missing field `model`"},
      {"application/json", R"({"model":"m"})", 422, "missing field `messages`"},
      {"application/json", R"({"model":"m","messages":null})", 422, "messages"},
      {"application/json", R"({"model":"m","messages":[{"role":"user"},{"role":"a"},{"content":"x"}]})", 422,
       "messages[2]: missing field `role`"},
      {"application/json", R"({"model":"m","messages":[{"role":5}]})", 422, "messages[0].role"},
      {"application/json", R"({"model":"m","messages":[],"max_iterations":-1})", 422, "max_iterations"},
      {"application/json", R"({"model":"m","messages":[],"max_iterations":2.5})", 422, "max_iterations"},
      {"application/json", R"({"model":"m","model":"n","messages":[]})", 422, "duplicate field `model`"},
      {"application/json", R"({"model":"m","messages":[],"allowed_tools":["a",1]})", 422, "allowed_tools[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = read_chat_request(c.type, c.body);
    if (c.status == 0) {
      EXPECT_TRUE(got.has_value()) << got.error().text;
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().status, c.status);
    // An empty mention is found at position 0 of whatever text there is, so those cases check the
    // status alone.
    EXPECT_NE(got.error().text.find(c.mention), std::string::npos) << got.error().text;
  }
  auto full = read_chat_request("application/json",
                                R"({"model":"m","messages":[{"role":"user","content":"hi"}],"session_id":"ra_1",)"
                                R"("allowed_tools":["get_tree"],"ollama_url":"http://localhost:1","max_iterations":0,)"
                                R"("system":"S","system_append":" A "})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->messages.at(0).content, "hi");
  EXPECT_EQ(full->session_id, "ra_1");
  // Zero is kept as a given value and not treated as if the field were absent.
  EXPECT_EQ(full->max_iterations, 0u);
  EXPECT_EQ(full->allowed_tools, std::vector<std::string>{"get_tree"});
}

TEST(OllamaChatRequest, AnswerKeysAreInAscendingOrder) {
  // No iteration count is passed, so the 1 in the output is the default.
  ChatResponse r{"Done.", "m", {{"test_regex", Json{{"pattern", "a"}}, "text"}}};
  EXPECT_EQ(to_json(r).dump(),
            R"({"content":"Done.","iterations":1,"model":"m","tool_calls_made":[{"args":{"pattern":"a"},"result":"text","tool":"test_regex"}]})");
}

TEST(OllamaConversation, SystemTextAndOpeningMessages) {
  ChatRequest r;
  EXPECT_EQ(system_text(r), builtin_system_prompt());
  // An addition of nothing but white space counts as none, so the heading for additions does not
  // appear.
  r.system_append = " \n\t ";
  EXPECT_EQ(system_text(r), builtin_system_prompt());
  // An empty system text is still an override: it replaces the built-in prompt, whereas an absent
  // one selects it.
  r.system = "";
  EXPECT_EQ(system_text(r), "");
  r.system_append = "  Be brief.\n";
  // The addition is trimmed and put under its heading. The text starts with line feeds because the
  // system part before it is empty.
  EXPECT_EQ(system_text(r), "\n\nADDITIONAL GUIDELINES:\nBe brief.");
  // Roles pass through unchecked, and missing content becomes an empty string. The size of 3 is
  // one opening message plus these two.
  r.messages = {{"user", "hi"}, {"odd", std::nullopt}};
  auto m = build_initial_messages(r);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].dump(), R"({"content":"hi","role":"user"})");
  EXPECT_EQ(m[2].dump(), R"({"content":"","role":"odd"})");
  // The prompt ends without a line feed and names both engines on one line.
  EXPECT_NE(builtin_system_prompt().back(), '\n');
  EXPECT_NE(builtin_system_prompt().find("either the built-in engine or PCRE2"), std::string_view::npos);
}

TEST(OllamaConversation, OfferedToolsFollowTheCatalogueOrder) {
  ChatRequest r;
  auto defaults = build_tool_defs(r);
  // With no allowed_tools the default set is offered. delete_node is not part of it, but can be
  // had by name, as the next block shows.
  ASSERT_EQ(defaults.size(), 29u);
  EXPECT_EQ(defaults.front()["function"]["name"], "set_context");
  EXPECT_EQ(defaults.back()["function"]["name"], "load_session");
  EXPECT_EQ(defaults.front()["type"], "function");
  EXPECT_TRUE(defaults.front()["function"]["parameters"].is_object());
  EXPECT_FALSE(offered_tool_names(r).contains("delete_node"));
  EXPECT_TRUE(offered_tool_names(r).contains("test_regex"));

  // The list selects from the catalogue and does not set the order: five names become three tools,
  // as the repeated get_tree counts once, "nope" is dropped, and get_tree comes before run_search.
  r.allowed_tools = std::vector<std::string>{"run_search", "get_tree", "nope", "get_tree", "delete_node"};
  auto named = build_tool_defs(r);
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0]["function"]["name"], "get_tree");
  EXPECT_EQ(named[1]["function"]["name"], "run_search");
  EXPECT_EQ(named[2]["function"]["name"], "delete_node");
  // An empty list means no tools, unlike an absent list, which means the defaults.
  r.allowed_tools = std::vector<std::string>{};
  EXPECT_TRUE(build_tool_defs(r).empty());
}

TEST(OllamaConversation, ToolResultText) {
  auto item = [](Json text) { return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}}; };
  EXPECT_EQ(mcp_to_text(item("A plain sentence.")), "A plain sentence.");
  // Text that parses as JSON is printed again with two-space indents and sorted keys; empty
  // containers stay on one line.
  EXPECT_EQ(mcp_to_text(item(R"({"z":1,"a":[],"m":{}})")), "{\n  \"a\": [],\n  \"m\": {},\n  \"z\": 1\n}");
  // The padded number is valid JSON too, so printing it again drops the spaces.
  EXPECT_EQ(mcp_to_text(item("  42 ")), "42");
  EXPECT_EQ(mcp_to_text(Json::object()), "");
  EXPECT_EQ(mcp_to_text(Json{{"content", Json::array()}}), "");
  // The first content item decides: it has no text, so the result is empty and the later item is
  // not looked at.
  EXPECT_EQ(mcp_to_text(Json{{"content", Json::array({Json{{"type", "image"}}, Json{{"text", "later"}}})}}), "");
}

TEST(OllamaChangeSummary, ToolCallsAreClassified) {
  // For add_search the node id comes from the result, then from the arguments if the result gives
  // none; with neither there is no record. Only a real boolean false disables a node: the string
  // "false" is recorded as enabled. A node_id that is not a string gives no record, and neither
  // does a tool that just reads, such as get_tree.
  const struct {
    const char* tool;
    const char* args;
    const char* result;
    const char* entry;  // null: no record
  } cases[] = {
      {"add_search", "{}", R"({"node_id":"node_4"})", R"({"action":"added","icon":"➕","node_id":"node_4","path":[]})"},
      {"add_search", R"({"node_id":"node_2"})", "Error: bad", R"({"action":"added","icon":"➕","node_id":"node_2","path":[]})"},
      {"add_search", "{}", "Error: bad", nullptr},
      {"run_search", R"({"node_id":"n"})", "", R"({"action":"ran","icon":"▶","node_id":"n","path":[]})"},
      {"delete_node", R"({"node_id":"n"})", "", R"({"action":"deleted","icon":"🗑️","node_id":"n","path":[]})"},
      {"enable_node", R"({"node_id":"n","enabled":false})", "", R"({"action":"disabled","icon":"✏️","node_id":"n","path":[]})"},
      {"enable_node", R"({"node_id":"n","enabled":"false"})", "", R"({"action":"enabled","icon":"✏️","node_id":"n","path":[]})"},
      {"set_node_window", R"({"node_id":"n"})", "", R"({"action":"constraint updated","icon":"✏️","node_id":"n","path":[]})"},
      {"move_transformation", R"({"node_id":"n"})", "", R"({"action":"transformation changed","icon":"✏️","node_id":"n","path":[]})"},
      {"set_summary", R"({"node_id":5})", "", nullptr},
      {"get_tree", R"({"node_id":"n"})", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    auto got = classify_change(c.tool, Json::parse(c.args), c.result);
    if (!c.entry) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    // Compared as parsed JSON, so key order does not matter here. The path is passed in separately
    // and left empty.
    EXPECT_EQ(change_entry(*got, {}), Json::parse(c.entry));
  }
}

TEST(OllamaChangeSummary, NodePathsAreLabelsFromTheTop) {
  regex_analysis::session::RegexAnalysisSessions sessions;
  const std::string sid = sessions.create_session("file_1");
  auto& tree = sessions.get_session(sid)->tree;
  std::string parent = tree.rootId;
  std::vector<std::string> ids;
  // Builds a single chain of 25 nodes, each naming the one before it as parent; ids[n] therefore
  // sits at depth n + 1.
  for (int depth = 1; depth <= 25; ++depth) {
    std::string id = "node_x" + std::to_string(depth);
    auto node = regex_analysis::model::RegexNode::make(id, parent);
    // The first four levels cover the label choices: a summary, a pattern of 40 characters cut to
    // 28 plus an ellipsis, one of exactly 28 left whole, and a node with neither, which shows its
    // id.
    if (depth == 1) node.summary = "Errors";
    if (depth == 2) node.searchPattern = std::string(40, 'p');
    if (depth == 3) node.searchPattern = std::string(28, 'q');
    tree.nodes.put(id, std::move(node));
    ids.push_back(id);
    parent = id;
  }
  // The top node is shown under the file's name, not its own id.
  EXPECT_EQ(node_path(sessions, sid, tree.rootId, "app.log"), std::vector<std::string>{"app.log"});
  EXPECT_EQ(node_path(sessions, sid, ids[3], "app.log"),
            (std::vector<std::string>{"app.log", "Errors", std::string(28, 'p') + "\u2026", std::string(28, 'q'), "node_x4"}));
  // The full path would have 26 labels, the file name and 25 nodes. The 20 nearest the node are
  // kept, so the file name and node_x1 to node_x5 fall away.
  auto deep = node_path(sessions, sid, ids[24], "app.log");
  ASSERT_EQ(deep.size(), 20u);
  EXPECT_EQ(deep.front(), "node_x6");
  EXPECT_EQ(deep.back(), "node_x25");
  // A missing node in a known session gives no path, while an unknown session still gives the file
  // name and the id as passed.
  EXPECT_TRUE(node_path(sessions, sid, "node_missing", "app.log").empty());
  EXPECT_EQ(node_path(sessions, "ra_404", "node_1", "app.log"), (std::vector<std::string>{"app.log", "node_1"}));
}

TEST(OllamaModelClient, StatusLines) {
  EXPECT_EQ(status_line(404), "404 Not Found");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  // A code without a registered reason phrase gets a fixed placeholder, so the line still has text
  // after the number.
  EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace ollama_conversation_test
