// The pure pieces of the tree-editing tools: action-type names, the agent
// parameter keys per type, capture references on a pattern, the run
// table's pruning; and, through the dispatcher on a registry of its own,
// the edits whose effect only the tree shows (a refused update changes
// nothing, a clone holds no spilled rows, the id counter of a clone) and
// a deleted subtree's spill files going through the process's ledger.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "command_layer/shared_state.hpp"
#include "mcp/run_table.hpp"
#include "mcp/tools/action_mapping.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp_tree_tools_test {
namespace {

using Json = nlohmann::json;
using regex_analysis::model::ActionParams;
using regex_analysis::model::ActionType;
using mcp::tools::search::build_action_params;
using mcp::tools::search::parse_action_type;
using mcp::tools::search::resolve_capture_ref;

TEST(ActionTypeNames, AgentsNameFiftyOneTypesAndNoOthers) {
  // bitSelect is a second name that agents may use for bitField. Both lead to the same type.
  EXPECT_EQ(parse_action_type("bitSelect"), ActionType::bitField);
  EXPECT_EQ(parse_action_type("bitwiseXor"), ActionType::bitwiseXor);
  EXPECT_EQ(parse_action_type("mathEquation"), ActionType::mathEquation);
  EXPECT_EQ(parse_action_type("resetToMatch"), ActionType::resetToMatch);
  // Names must match exactly: a capital letter, a lower-case variant, a leading blank and the
  // empty string are refused along with names that agents may not use.
  for (const char* refused : {"crc", "splitCapture", "conditional", "BitField", "bitfield", " bitField", ""}) {
    auto r = parse_action_type(refused);
    ASSERT_FALSE(r) << refused;
    // The message repeats the refused name as given and lists the valid ones. Checking the first
    // and the last entries catches a reordered or truncated list without repeating it here.
    EXPECT_TRUE(r.error().starts_with(std::string("Unknown action_type '") + refused + "'. Valid types: foregroundColor, "))
        << r.error();
    EXPECT_TRUE(r.error().ends_with(", duplicate, compareSelect, lookup")) << r.error();
  }
  int accepted = 0;
  // Counts how many names in the model's own table the parser takes, so a type added there and
  // accepted for agents changes the number below.
  for (auto name : regex_analysis::model::kActionTypeNames) accepted += parse_action_type(name).has_value();
  EXPECT_EQ(accepted, 50);
}

// Called without a current action, as for a new one, the builder fills in defaults such as a blank
// for padding. The edit test below covers the other mode.
TEST(ActionParameters, EachTypeReadsItsOwnKeysByTheLenientRules) {
  auto p = [](std::string_view type, const char* params) { return build_action_params(type, Json::parse(params)); };
  // Builds an expected value from an empty ActionParams. The comparison covers the whole object,
  // so a key that leaks into a wrong field fails the row as surely as a missing one.
  auto with = [](auto set) {
    ActionParams out;
    set(out);
    return out;
  };
  // For bit fields, amount is the last bit and not the length: start 4 with length 4 gives 4 + 4 -
  // 1 = 7. A length of 0 ends at bit 0 and not at -1, and a negative start counts as 0. For
  // padding, an amount of 4294967297, which is 2^32 + 1, wraps to 1.
  struct Case {
    // Each type looks only at its own keys: toUpper ignores a text, and lookup ignores the text
    // and format it is given and keeps its default "passthrough".
    const char* type;
    // Values of the wrong kind are skipped, not reported. For dec2Hex the string "8" is passed
    // over and bit_width 16 is used, while 8.0 gives nothing because it is not an integer. Null or
    // an array counts as an object without keys.
    const char* params;
    // Where several keys feed one field, the order matters: everyNth of -2 is unusable, so
    // interval 3 is taken; an explicit text beats freqMHz; and absMode or thousands set to true
    // overrides a given format.
    ActionParams expected;
  } cases[] = {
      {"bitField", "null", with([](ActionParams& a) { a.start = 0, a.amount = 0; })},
      {"bitSelect", R"({"start":4,"length":4})", with([](ActionParams& a) { a.start = 4, a.amount = 7; })},
      {"bitField", R"({"length":0})", with([](ActionParams& a) { a.start = 0, a.amount = 0; })},
      {"bitField", R"({"start":-1})", with([](ActionParams& a) { a.start = 0, a.amount = 0; })},
      {"padLeft", "[]", with([](ActionParams& a) { a.text = " "; })},
      {"padLeft", R"({"amount":4294967297,"text":""})", with([](ActionParams& a) { a.amount = 1, a.text = ""; })},
      {"padRight", R"({"text":5})", with([](ActionParams& a) { a.text = " "; })},
      {"lookup", R"({"text":"t","format":"f","replaceWith":"r"})", with([](ActionParams& a) { a.format = "passthrough"; })},
      {"dec2Hex", R"({"bitWidth":"8","bit_width":16})", with([](ActionParams& a) { a.bitWidth = 16; })},
      {"dec2Hex", R"({"bitWidth":8.0})", ActionParams{}},
      {"dec2Hex", R"({"bitWidth":-1})", with([](ActionParams& a) { a.bitWidth = -1; })},
      {"subStr", R"({"start":-1})", ActionParams{}},
      {"insert", R"({"everyNth":-2,"interval":3})", with([](ActionParams& a) { a.everyNth = 3; })},
      {"insert", R"({"start":3})", with([](ActionParams& a) { a.everyNth = 3; })},
      {"split", R"({"fieldIndex":-1})", with([](ActionParams& a) { a.amount = -1; })},
      {"split", R"({"delimiter":"","text":","})", with([](ActionParams& a) { a.text = ""; })},
      {"bitwiseAnd", R"({"mask":"&hFF"})", with([](ActionParams& a) { a.text = "&hFF"; })},
      {"bitwiseAnd", R"({"mask":255})", ActionParams{}},
      {"bitwiseOr", R"({"amount":-16})", with([](ActionParams& a) { a.text = "-16"; })},
      {"bitwiseXor", R"({"amount":2.5})", ActionParams{}},
      {"cyclesToTime", R"({"freqMHz":100})", with([](ActionParams& a) { a.text = "100"; })},
      {"cyclesToTime", R"({"freqMHz":12.5,"unit":"us"})", with([](ActionParams& a) { a.text = "12.5", a.format = "us"; })},
      {"cyclesToTime", R"({"freqMHz":0.001})", with([](ActionParams& a) { a.text = "0.001"; })},
      {"cyclesToTime", R"({"freqMHz":100,"text":"x"})", with([](ActionParams& a) { a.text = "x"; })},
      {"numberFormat", R"({"thousands":true,"format":"x"})", with([](ActionParams& a) { a.format = "thousands"; })},
      {"numberFormat", R"({"thousands":false})", ActionParams{}},
      {"mathExpr", R"({"bigIntMode":false,"expression":"x*2"})",
       with([](ActionParams& a) { a.bigintMode = false, a.text = "x*2"; })},
      {"mathExpr", R"({"bigintMode":true})", ActionParams{}},
      {"timeDelta", R"({"absMode":true,"format":"ms","stateKey":"t"})",
       with([](ActionParams& a) { a.format = "abs", a.varName = "t"; })},
      {"compareSelect", R"({"operator":">","value":"3","trueOutput":"hi","falseOutput":"lo"})",
       with([](ActionParams& a) { a.conditionOperator = ">", a.conditionValue = "3", a.find = "hi", a.replaceWith = "lo"; })},
      {"parity", R"({"parityType":"even","inputFormat":"hex"})",
       with([](ActionParams& a) { a.direction = "even", a.inputBase = "hex"; })},
      {"macro", R"({"text":"m"})", with([](ActionParams& a) { a.varName = "m"; })},
      {"toUpper", R"({"text":"x"})", ActionParams{}},
      {"crc", R"({"text":"x"})", ActionParams{}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p(c.type, c.params), c.expected) << c.type << " " << c.params;
}

// With a current action passed in, an absent key means "leave it alone", so the defaults used for
// a new action must not appear. They would overwrite the user's values in the merge.
TEST(ActionParameters, AnEditSetsOnlyWhatWasGiven) {
  ActionParams current;
  current.start = 2;
  current.amount = 4;  // bits 2..4
  current.inputBase = "hex";
  // No start or length key: neither field is set, so the merge keeps them.
  ActionParams given = build_action_params("bitField", Json::parse(R"({"inputBase":"dec"})"), &current);
  EXPECT_FALSE(given.start);
  EXPECT_FALSE(given.amount);
  EXPECT_EQ(given.inputBase, "dec");
  // Only the length: the start stays, the end moves.
  given = build_action_params("bitField", Json::parse(R"({"length":1})"), &current);
  EXPECT_EQ(given.start, 2u);
  // The start of 2 comes from the current action, and a length of 1 ends at 2 + 1 - 1 = 2.
  EXPECT_EQ(given.amount, 2);
  // Only the start: the width stays.
  given = build_action_params("bitField", Json::parse(R"({"start":8})"), &current);
  EXPECT_EQ(given.start, 8u);
  // The old bits 2 to 4 are 3 wide, so a start of 8 ends at 8 + 3 - 1 = 10.
  EXPECT_EQ(given.amount, 10);
  // No defaults for pad text or lookup fallback.
  EXPECT_EQ(build_action_params("padLeft", Json::parse(R"({"amount":3})"), &current).text, std::nullopt);
  // A new lookup would get "passthrough" here. In an edit the field stays unset, so an existing
  // fallback is kept.
  EXPECT_EQ(build_action_params("lookup", Json::parse("{}"), &current).format, std::nullopt);
}

// Names become group numbers, which means counting the opening parentheses that capture.
// Non-capturing groups, lookarounds, an escaped parenthesis and one inside a character class do
// not count, so x is group 1 in those rows. An unclosed bracket hides the rest of the pattern, and
// x is then not found.
TEST(CaptureReferences, ResolveAgainstThePatternsGroups) {
  struct Case {
    const char* pattern;
    const char* reference;
    // Leading dollar signs are dropped and a known name is replaced by its number, with a suffix
    // kept: $addr.1 becomes 2.1. What cannot be resolved stays as written apart from the dollar
    // sign.
    const char* text;
    // Zero when the reference leads to no group, and also for the reference 0 itself. Plain
    // numbers are not checked against the pattern: +3 gives 3 though "a" has no groups. A number
    // too long for 64 bits gives 0 and keeps its text.
    std::uint64_t group;
  } cases[] = {
      {R"((\d+) (?P<addr>\w+))", "$addr", "2", 2},
      {R"((\d+) (?P<addr>\w+))", "addr", "2", 2},
      {R"((\d+) (?P<addr>\w+))", "$$addr", "2", 2},
      {R"((\d+) (?P<addr>\w+))", "$1", "1", 1},
      {R"((\d+) (?P<addr>\w+))", "$addr.1", "2.1", 2},
      {R"((\d+) (?P<addr>\w+))", "4.1", "4.1", 0},
      {R"((\d+) (?P<addr>\w+))", "$b.name", "b.name", 0},
      {R"((\d+) (?P<addr>\w+))", "other", "other", 0},
      {R"((\d+) (?P<addr>\w+))", "$", "", 0},
      {"a", "+3", "3", 3},
      {"a", "$007", "7", 7},
      {"a", "0", "0", 0},
      {"a", "-1", "-1", 0},
      {"a", "123456789012345678901", "123456789012345678901", 0},
      {"(?:a)(?<x>b)", "x", "1", 1},
      {"(?=a)(?<x>b)", "x", "1", 1},
      {"(?<=a)(?<x>b)", "x", "1", 1},
      {"(?|a)(?<x>b)", "x", "1", 1},
      {"[(](?<x>b)", "x", "1", 1},
      {R"(\((?<x>b))", "x", "1", 1},
      {"(?P<x>a)(?<y>b)", "y", "2", 2},
      {"(?i)(?<x>b)", "x", "2", 2},
      {"[(?<x>b)", "x", "x", 0},
  };
  for (const auto& c : cases) {
    auto [text, group] = resolve_capture_ref(c.pattern, c.reference);
    EXPECT_EQ(text, c.text) << c.pattern << " " << c.reference;
    EXPECT_EQ(group, c.group) << c.pattern << " " << c.reference;
  }
}

// Pruning starts at 256 entries and aims for 240, but may remove only finished runs. With too few
// of those the table stays larger.
TEST(RunTable, PruningDropsTheOldestFinishedRunsOnly) {
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto table = [&](int size, int finished) {
    mcp::RunTable runs;
    for (int i = 0; i < size; ++i) {
      mcp::McpRun run;
      // Started in the order of i, so run i is older than run i + 1; the
      // finished ones are the last started, but pruning must still pick
      // the oldest of them.
      run.started_at = t0 + std::chrono::seconds(i);
      // The last entries are the finished ones, alternating between Done and Failed so that both
      // states count as finished. With 256 runs and 20 finished, the first of them is 256 - 20 =
      // 236.
      run.status = i >= size - finished ? (i % 2 ? mcp::McpRunStatus::Done : mcp::McpRunStatus::Failed)
                                        : mcp::McpRunStatus::Running;
      runs["r" + std::to_string(i)] = run;
    }
    return runs;
  };
  struct Case {
    int size, finished;
    std::size_t after;
  } cases[] = {{255, 200, 255}, {256, 20, 240}, {256, 5, 251}, {300, 0, 300}, {300, 300, 240}};
  for (const auto& c : cases) {
    auto runs = table(c.size, c.finished);
    mcp::prune_active_runs(runs);
    EXPECT_EQ(runs.size(), c.after) << c.size << "/" << c.finished;
    std::size_t running = 0;
    // The comparison adds 1 for each running entry. The total size alone would not show that a
    // running one had been removed in place of a finished one.
    for (const auto& [id, run] : runs) running += run.status == mcp::McpRunStatus::Running;
    EXPECT_EQ(running, static_cast<std::size_t>(c.size - c.finished)) << "running entries are never removed";
  }
  auto runs = table(256, 20);
  mcp::prune_active_runs(runs);
  // Sixteen must go to get from 256 to 240: the oldest finished ones, 236 to 251. The four
  // youngest finished runs stay.
  for (int i = 236; i < 252; ++i) EXPECT_FALSE(runs.contains("r" + std::to_string(i))) << i;
  for (int i = 252; i < 256; ++i) EXPECT_TRUE(runs.contains("r" + std::to_string(i))) << i;
}

// Runs tools through the dispatcher, just as an agent's call would, and looks at the tree
// directly. Both see the same sessions because the fixture keeps a shared pointer to what it put
// into the registry.
struct Tools : ::testing::Test {
  command_layer::SharedState registries;
  std::shared_ptr<regex_analysis::session::SharedSessions> sessions =
      std::make_shared<regex_analysis::session::SharedSessions>();
  mcp::tools::StatePtr state;
  std::string sid;

  // The sessions are registered before the first tool call looks for them. The new session's id is
  // kept because the tools and the direct look at the tree both need it.
  void SetUp() override {
    registries.put(sessions);
    state = std::make_shared<const mcp::McpState>(mcp::McpState::create(registries, nullptr, 4242, "t", false));
    *state->llm_history_enabled->lock_even_if_poisoned() = false;
    sid = (*sessions->lock())->create_session("file_1");
  }
  // The arguments are taken by value, so adding the session id does not alter the caller's object.
  // A test names only the arguments it is about.
  mcp::tools::ToolResult call(const std::string& name, Json args) {
    args["session_id"] = sid;
    return mcp::tools::call_tool_by_name(state, name, args);
  }
  template <class F>
  void with_tree(F&& f) {
    // The lock is held while f runs, so f must not call a tool that needs the same sessions, and a
    // node pointer must not be kept beyond it.
    auto lock = sessions->lock();
    f((*lock)->get_session(sid)->tree);
  }
};

TEST_F(Tools, ARefusedUpdateChangesNothing) {
  ASSERT_TRUE(call("add_search", {{"parent_id", "root"}, {"pattern", "(?P<a>x)"}, {"replacement", "$a"}}));
  // Each row pairs a valid new pattern with one bad part: an unknown group, an extra replacement
  // that does not resolve, or a window with only an end token. If the pattern were written before
  // the last check, the old one would be gone after the refusal.
  for (const char* bad : {R"({"node_id":"node_1","pattern":"y","replacement":"$zz"})",
                          R"({"node_id":"node_1","pattern":"y","extra_patterns":["z"],"extra_replacements":["$c.1"]})",
                          R"({"node_id":"node_1","pattern":"y","summary":"s","window":{"end_token":"E"}})"}) {
    ASSERT_FALSE(call("update_node", Json::parse(bad))) << bad;
    with_tree([&](auto& tree) {
      const auto* n = tree.node("node_1");
      EXPECT_EQ(n->searchPattern, "(?P<a>x)") << bad;
      // The third row also brings a summary, which must not be kept either.
      EXPECT_EQ(n->summary, "") << bad;
      EXPECT_TRUE(n->extraPatterns.empty()) << bad;
    });
  }
  // Extra patterns given in the same call are not yet there for the replacement.
  EXPECT_FALSE(call("update_node", {{"node_id", "node_1"}, {"extra_patterns", {"(q)"}}, {"replacement", "$b.1"}}));
  // Once the extra pattern has been stored by a call of its own, the replacement that was refused
  // above is accepted.
  EXPECT_TRUE(call("update_node", {{"node_id", "node_1"}, {"extra_patterns", {"(q)"}}}));
  EXPECT_TRUE(call("update_node", {{"node_id", "node_1"}, {"replacement", "$b.1"}}));
}

TEST_F(Tools, ACloneNumbersItsCopiesInPreOrderAndHoldsNoRowsOfTheSource) {
  with_tree([](regex_analysis::model::RegexTree& tree) {
    auto top = *tree.add_node("root", "a", "", regex_analysis::model::SearchType::pcre2);
    auto child = *tree.add_node(top, "b", "", regex_analysis::model::SearchType::pcre2);
    (void)tree.add_action(top, 0, ActionType::toUpper, {});
    (void)tree.add_action(top, 0, ActionType::toLower, {});
    (void)tree.add_action(child, 0, ActionType::trim, {});
    // Nodes and actions draw their ids from this one counter. A known value makes the ids of the
    // copy predictable.
    tree.idCounter = 7;
    auto* n = tree.node(top);
    // Gives the source a spill, rows and a flag, so that the checks on the copy can tell what was
    // carried over from what was left behind.
    n->spill = regex_analysis::model::DiskResults{};
    n->mcpCreated = true;
    n->set_rows({regex_analysis::model::ResultLine{}});
  });
  auto answer = call("clone_node", {{"node_id", "node_1"}, {"target_parent_id", "root"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->dump().find("New root node_id: 'node_7'"), std::string::npos);
  with_tree([](regex_analysis::model::RegexTree& tree) {
    const auto* copy = tree.node("node_7");
    ASSERT_NE(copy, nullptr);
    // Pre-order means a node, then its actions, then its children: node_7, act_8, act_9, node_10,
    // act_11. Five ids from 7 on leave the counter at 12.
    EXPECT_EQ(copy->mappingActions[0].id, "act_8");
    EXPECT_EQ(copy->mappingActions[1].id, "act_9");
    EXPECT_EQ(copy->children, std::vector<std::string>{"node_10"});
    EXPECT_EQ(tree.node("node_10")->mappingActions[0].id, "act_11");
    EXPECT_EQ(tree.idCounter, 12u);
    EXPECT_FALSE(copy->spill) << "deleting the copy must not delete the source's spilled rows";
    // The copy starts without results and idle, as a node that has not run yet, while the
    // mcpCreated flag is set on it too.
    EXPECT_TRUE(copy->rows().empty());
    EXPECT_TRUE(copy->mcpCreated);
    EXPECT_EQ(copy->state, regex_analysis::model::NodeState::idle);
  });
}

TEST_F(Tools, ADeleteCountsTheDescendantsAndTakesTheirMarkers) {
  with_tree([](regex_analysis::model::RegexTree& tree) {
    auto top = *tree.add_node("root", "a", "", regex_analysis::model::SearchType::pcre2);
    auto child = *tree.add_node(top, "b", "", regex_analysis::model::SearchType::pcre2);
    (void)tree.add_node(child, "c", "", regex_analysis::model::SearchType::pcre2);
    (void)tree.add_node(top, "d", "", regex_analysis::model::SearchType::pcre2);
    // The count in the answer includes this id: node_2, node_3, node_4 and node_gone make four
    // descendants. The delete must also get past an id that leads to no node.
    tree.node(top)->children.push_back("node_gone");  // a child id that names no node
    (void)tree.add_marker(child, 3, std::string("on a deleted row"));
    (void)tree.add_marker("root", 0, std::string("kept"));
  });
  auto answer = call("delete_node", {{"node_id", "node_1"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["content"][0]["text"], "Deleted node 'node_1' and 4 descendant node(s).");
  with_tree([](regex_analysis::model::RegexTree& tree) {
    // Only the root is left, and its child list no longer names the deleted node.
    EXPECT_EQ(tree.nodes.size(), 1u);
    EXPECT_TRUE(tree.root().children.empty());
    // The marker on the deleted child goes with it, and the one on the root stays.
    ASSERT_EQ(tree.markers.size(), 1u);
    EXPECT_EQ(tree.markers[0].description, "kept");
  });
}

// The registries here had no ledger put in: the tool deletes through one
// made on first use, which a holder of the files reaches too.
TEST_F(Tools, ADeletedSubtreesSpillFilesGoOnceNoHoldNamesThem) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("tree_tools_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<regex_analysis::model::DiskResults> pairs;
  with_tree([&](regex_analysis::model::RegexTree& tree) {
    // Ids run on across both rounds: "a" is node_1 with child node_2, "b" is node_3 with child
    // node_4. The deletes below therefore name node_1 and node_3.
    for (const char* name : {"a", "b"}) {
      auto top = *tree.add_node("root", name, "", regex_analysis::model::SearchType::pcre2);
      auto child = *tree.add_node(top, "c", "", regex_analysis::model::SearchType::pcre2);
      // The files belong to the child, not to the node that is deleted, so they go only if the
      // delete looks through the whole subtree. The list keeps the paths after the nodes are gone.
      pairs.push_back({.rows_file = dir / (child + ".jsonl"), .index_file = dir / (child + ".jsonl.idx")});
      // The stream is a temporary and closes at the end of the statement, so the file is complete
      // on disk before the delete.
      std::ofstream(pairs.back().rows_file) << "{}\n";
      std::ofstream(pairs.back().index_file) << "x";
      tree.node(child)->spill = pairs.back();
    }
  });
  // Both files of a pair must be gone. One left over counts as not deleted.
  const auto gone = [](const regex_analysis::model::DiskResults& p) {
    return !std::filesystem::exists(p.rows_file) && !std::filesystem::exists(p.index_file);
  };
  ASSERT_TRUE(call("delete_node", {{"node_id", "node_1"}}));
  EXPECT_TRUE(gone(pairs[0]));
  {
    // The hold must come from the ledger of the same registries the tool works with; a hold in
    // another ledger would not be seen by the delete.
    regex_analysis::commands::SpillHold reading(regex_analysis::commands::spill_ledger_of(registries), pairs[1]);
    // The delete succeeds although the files are held: the node goes at once and only the removal
    // of its files waits.
    ASSERT_TRUE(call("delete_node", {{"node_id", "node_3"}}));
    EXPECT_FALSE(gone(pairs[1])) << "a held pair stays while it is read";
  }
  // The end of the block released the hold, and that alone removed the files, without another tool
  // call.
  EXPECT_TRUE(gone(pairs[1]));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mcp_tree_tools_test
