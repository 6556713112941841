// Tool calls written as text: the three forms, which one wins, what stays
// of the text, and how bullet-call values are read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mcp/ollama/text_tool_calls.hpp"

namespace ollama_text_calls_test {
namespace {

using Json = nlohmann::json;
using mcp::ollama::extract_text_tool_calls;

struct Case {
  const char* name;
  const char* text;
  const char* calls;  // JSON array of {name, arguments}
  const char* rest;
};

Json simplified(const std::vector<Json>& calls) {
  Json out = Json::array();
  for (const auto& c : calls) out.push_back({c["function"]["name"], c["function"]["arguments"]});
  return out;
}

TEST(OllamaTextToolCalls, FormsAndTheirResults) {
  const Case cases[] = {
      {"no call", "  Just prose < here.  ", "[]", "Just prose < here."},
      {"function tag", "<function=get_tree>{\"session_id\":\"ra_1\"}</function>\nHere is the tree.",
       R"([["get_tree",{"session_id":"ra_1"}]])", "Here is the tree."},
      {"empty and broken bodies", "<function=a></function><function=b>{oops</function>", R"([["a",{}],["b",{}]])", ""},
      {"function tag without its end", "<function=get_tree>{}", "[]", "<function=get_tree>{}"},
      {"tags win over blocks", "<tool_call>{\"x\":1}</tool_call><function=get_tree>{}</function>",
       R"([["get_tree",{}]])", "{\"x\":1}"},
      {"block with string and missing arguments",
       "<tool_call>{\"name\":\"nope\",\"arguments\":\"{}\"}</tool_call> and <tool_call>{\"name\":\"get_tree\"}</tool_call> end",
       R"([["nope","{}"],["get_tree",null]])", "and  end"},
      {"invalid blocks fall through to bullets",
       "<tool_call>{bad</tool_call>\n- get_results(node_id=\"node_3\", limit=20)",
       R"([["get_results",{"limit":20,"node_id":"node_3"}]])",
       "<tool_call>{bad</tool_call>\n- get_results(node_id=\"node_3\", limit=20)"},
      {"bullets", "<x>\n\u2022 test_regex(pattern='a b', n=007)\n* list_sessions()\nsay get_tree() inline",
       R"([["test_regex",{"n":7,"pattern":"a b"}],["list_sessions",{}]])",
       "<x>\n\u2022 test_regex(pattern='a b', n=007)\n* list_sessions()\nsay get_tree() inline"},
      {"bullet values", "<\nget_results(a=1.5, b=\"\", c=99999999999999999999, a2='x', a2='y')",
       R"([["get_results",{"a":1.5,"a2":"y","c":1e20}]])",
       "<\nget_results(a=1.5, b=\"\", c=99999999999999999999, a2='x', a2='y')"},
      {"names outside the list and angle brackets", "<\nrun_all_nodes()\nget_tree(x=\"<id>\")\nsave_batch()",
       R"([["save_batch",{}]])",
       "<\nrun_all_nodes()\nget_tree(x=\"<id>\")\nsave_batch()"},
      {"duplicates are kept", "<function=get_tree></function><function=get_tree></function>",
       R"([["get_tree",{}],["get_tree",{}]])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = extract_text_tool_calls(c.text);
    EXPECT_EQ(simplified(got.calls), Json::parse(c.calls));
    EXPECT_EQ(got.text, c.rest);
  }
  // Bullet calls leave the text as it was, only trimmed.
  auto bullets = extract_text_tool_calls("  <b>\n- list_sessions()  ");
  EXPECT_EQ(bullets.text, "<b>\n- list_sessions()");
  EXPECT_EQ(extract_text_tool_calls("  Just prose < here.  ").text, "Just prose < here.");
}

TEST(OllamaTextToolCalls, RecordsHaveTheChatApiShape) {
  auto got = extract_text_tool_calls("<function=get_tree>[1,2]</function>");
  ASSERT_EQ(got.calls.size(), 1u);
  EXPECT_EQ(got.calls[0].dump(), R"({"function":{"arguments":[1,2],"name":"get_tree"}})");
}

}  // namespace
}  // namespace ollama_text_calls_test
