// The apply_actions command: an action tree over the stored matches of an
// open file, answered as decorated lines.
#include <gtest/gtest.h>

#include "command_layer/command_registry.hpp"
#include "command_layer/events.hpp"
#include "command_layer/shared_state.hpp"
#include "commands/log_file_commands.hpp"
#include "commands/search_and_external_setup.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/commands/actions_commands.hpp"

namespace {

// Runs the apply_actions command by name through a command registry, with JSON arguments. The
// fixture holds the shared state and the registered commands; open_and_search opens a text buffer
// and searches it, which leaves the matches stored for that file. A test then passes the file id
// and an action tree to apply_actions and compares the lines, decorations or error text it
// answers.
struct ApplyActions : ::testing::Test {
  command_layer::SharedState state;
  command_layer::NullEventSink events;
  // Built from state and events, so both must stay declared above it: members are constructed in
  // declaration order.
  command_layer::CommandRegistry registry{state, events};

  ApplyActions() {
    state.put(std::make_shared<file_model::session::SessionRegistry>());
    commands::put_command_run_registry(state);
    commands::register_log_file_commands(registry);
    commands::register_search_and_external_commands(registry);
    regex_analysis::commands::register_actions_commands(registry);
  }

  std::string open_and_search(const std::string& text, const std::string& pattern) {
    auto r = registry.call("open_memory_buffer", {{"sourceLabel", "t"}, {"content", text}});
    EXPECT_TRUE(r) << r.error();
    std::string id = (*r)["fileId"].get<std::string>();
    auto s = registry.call("search_file",
                           {{"fileId", id}, {"pattern", pattern}, {"caseSensitive", true}, {"wholeWord", false}});
    EXPECT_TRUE(s) << s.error();
    return id;
  }
};

TEST_F(ApplyActions, ChainOfActionsOverStoredMatches) {
  // The middle line has no match and is absent from the answer, whose line numbers 0 and 2 count
  // from zero in the file.
  std::string id = open_and_search("t=100 id=ff\nnothing\nt=150 id=1a\n", R"(t=(\d+) id=(?<id>\w+))");
  // Actions on one capture chain: in the second row timeDelta turns 150 into 50, its distance from
  // the row before, and the prefix makes it +50, while hex 1a becomes 26. Group 0 is the whole
  // line, so the last prefix goes before everything.
  command_layer::Json tree = command_layer::Json::parse(R"j({"actions":[
      {"id":"a1","captureGroup":1,"actionType":"timeDelta","params":{"varName":"t"}},
      {"id":"a2","captureGroup":1,"actionType":"prefix","params":{"text":"+"}},
      {"id":"a3","captureGroup":2,"captureRef":"id","actionType":"hex2Dec","params":{}},
      {"id":"a4","captureGroup":2,"captureRef":"id","actionType":"backgroundColor","params":{"color":"#FFFFAA"}},
      {"id":"a5","captureGroup":0,"actionType":"prefix","params":{"text":"> "}}]})j");
  auto r = registry.call("apply_actions", {{"fileId", id}, {"actionTree", tree}});
  ASSERT_TRUE(r) << r.error();
  // Decoration offsets refer to the finished text and their end is exclusive: in "> t=+0 id=255"
  // the digits 255 fill 10 to 12. The colour was set before "> " was added, so the later prefix
  // moves its range by two.
  EXPECT_EQ(r->dump(),
            R"([{"lineNumber":0,"text":"> t=+0 id=255","decorations":[{"start":10,"end":13,"bgColor":"#FFFFAA","underline":false}]},)"
            R"({"lineNumber":2,"text":"> t=+50 id=26","decorations":[{"start":11,"end":13,"bgColor":"#FFFFAA","underline":false}]}])");
  // The stored matches are unchanged: a second call answers the same.
  auto again = registry.call("apply_actions", {{"fileId", id}, {"actionTree", tree}});
  ASSERT_TRUE(again);
  // Equality also means that timeDelta starts afresh in each call; with 150 carried over, the
  // first row would not read +0.
  EXPECT_EQ(again->dump(), r->dump());
}

TEST_F(ApplyActions, Errors) {
  std::string id = open_and_search("x\n", "x");
  auto missing = registry.call("apply_actions", {{"fileId", "nope"}, {"actionTree", {{"actions", command_layer::Json::array()}}}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "File not found: nope");
  auto bad = registry.call("apply_actions", {{"fileId", id}, {"actionTree", {{"actions", {{{"id", "a"}}}}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid args `actionTree` for command `apply_actions`: missing field `captureGroup`");
  auto empty = registry.call("apply_actions", {{"fileId", id}, {"actionTree", {{"actions", command_layer::Json::array()}}}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dump(), R"([{"lineNumber":0,"text":"x","decorations":[]}])");
}

}  // namespace

// The big integers of one call are bounded together: once their texts fill
// the budget, each further match gets the error text instead of a value.
TEST_F(ApplyActions, BigIntegersOfOneCallStayWithinTheBudget) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "v=" + std::to_string(i) + "\n";
  std::string id = open_and_search(text, R"(v=(\d+))");
  command_layer::Json tree = command_layer::Json::parse(R"j({"actions":[
      {"id":"a1","captureGroup":1,"actionType":"mathExpr",
       "params":{"text":"2 ** 4000000 + $1","bigintMode":true,"outputBase":"hex"}}]})j");
  auto r = registry.call("apply_actions", {{"fileId", id}, {"actionTree", tree}});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 300u);
  // 2 ** 4000000 in hex is a 1 and 1000000 zeros, and adding at most 299 keeps it at 1000001
  // digits, plus 2 for "v=". A value that follows a refusal is not counted, so the sum below fails
  // if values resume after the budget is full.
  std::size_t values = 0, refused = 0;
  for (const auto& line : *r) {
    const std::string t = line["text"].get<std::string>();
    if (t == "v=ERR:result too large") ++refused;
    else if (t.size() == 2 + 1000001 && refused == 0) ++values;
  }
  EXPECT_EQ(values + refused, 300u);
  EXPECT_GT(refused, 0u);
  EXPECT_GT(values, 200u);
}
