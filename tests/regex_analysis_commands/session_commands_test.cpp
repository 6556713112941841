// Session, tree-editing, action and marker commands called through the
// registry: ids, exact texts, dirtiness, and the spill files that removing
// a session or a node deletes (at once, or after a run that reads them).
#include <fstream>

#include "commands_fixture.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"

namespace racmd_test {
namespace {

namespace fs = std::filesystem;

// Calls commands by name and compares each answer, error texts included, with an exact string. The
// step tables run in order against one session registry, so an id answered by one row is an
// argument of later rows. Where a test must plant or read something inside the tree, it goes
// through `with_tree` between commands. The spill tests put real files on disk and check which
// still exist after a delete, a held delete and a release. Each test expects its first session to
// be `ra_1`, so it relies on starting with a fresh registry.
struct Step {
  const char* command;
  const char* args;
  const char* expected;
};

// All rows report the same source line when they fail, so the command and its arguments are added
// to the message. EXPECT lets the later rows run after a mismatch, but those that use an id from
// the failed row will then fail too.
void run_steps(std::initializer_list<Step> steps, const std::function<std::string(const char*, Json)>& call) {
  for (const auto& s : steps) EXPECT_EQ(call(s.command, Json::parse(s.args)), s.expected) << s.command << " " << s.args;
}

class SessionCommands : public CommandsTest {
 protected:
  void steps(std::initializer_list<Step> list) {
    run_steps(list, [this](const char* c, Json a) { return answer(c, std::move(a)); });
  }
  // A spilled result set of two files under the test folder.
  regex_analysis::model::DiskResults spill_pair(const std::string& name) {
    // Nothing here registers the pair with the ledger or a node; the caller does that. The
    // contents are only filler, as the tests check whether the files exist.
    regex_analysis::model::DiskResults d;
    d.rows_file = tmp() / (name + ".jsonl");
    d.index_file = tmp() / (name + ".jsonl.idx");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the function returns.
    std::ofstream(d.rows_file) << "{}\n";
    std::ofstream(d.index_file) << "12345678";
    d.total_rows = 1;
    return d;
  }
};

// Two counters show in the ids. Sessions: `ra_2` is removed but its number is not reused, the
// failed clone of `ra_9` takes none, and the clone of `ra_1` gets `ra_4`. Inside a tree, nodes,
// actions and markers share one sequence: `node_1`, `act_2`, `mk_3`, `node_4`. The failed
// `ra_add_node` under `x` takes no number either.
TEST_F(SessionCommands, IdsAnswersAndTexts) {
  // Row order matters, as inserting a row that creates something shifts the later ids. Unknown
  // sessions are not treated alike: removing one answers null and `ra_is_dirty` answers false,
  // while the tree commands answer an error. The direction 4294967296 is 2^32, which does not fit
  // an i32 and is refused as an argument before any move.
  steps({
      {"ra_create_session", R"({"fileId":"f1"})", R"("ra_1")"},
      {"ra_create_session", R"({"fileId":"f1"})", R"("ra_2")"},
      {"ra_remove_session", R"({"sessionId":"ra_2"})", "null"},
      {"ra_create_session", R"({"fileId":"f2"})", R"("ra_3")"},
      {"ra_clone_session", R"({"sessionId":"ra_9"})", "error: Session 'ra_9' not found"},
      {"ra_clone_session", R"({"sessionId":"ra_1"})", R"("ra_4")"},
      {"ra_remove_session", R"({"sessionId":"nope"})", "null"},
      {"ra_is_dirty", R"({"sessionId":"nope"})", "false"},
      {"ra_is_dirty", R"({"sessionId":"ra_1"})", "false"},
      {"ra_get_tree", "{}",
       "error: invalid args `sessionId` for command `ra_get_tree`: command ra_get_tree missing required key sessionId"},
      {"ra_get_tree", R"({"sessionId":null})",
       "error: invalid args `sessionId` for command `ra_get_tree`: invalid type: null, expected a string"},
      {"ra_get_tree", R"({"sessionId":"ra_7"})", "error: Session 'ra_7' not found"},
      {"ra_add_node", R"({"sessionId":"ra_1","parentId":"root","pattern":"a","replacement":"","searchType":"pcre2"})",
       R"("node_1")"},
      {"ra_add_node", R"({"sessionId":"ra_1","parentId":"x","pattern":"a","replacement":"","searchType":"pcre2"})",
       "error: Parent node 'x' not found"},
      {"ra_add_action",
       R"({"sessionId":"ra_1","nodeId":"node_1","captureGroup":1,"captureRef":"a.1","actionType":"prefix","params":{"text":">"}})",
       R"("act_2")"},
      {"ra_add_marker", R"({"sessionId":"ra_1","nodeId":"node_1","lineIndex":99})",
       R"({"id":"mk_3","description":"","nodeId":"node_1","lineIndex":99})"},
      {"ra_add_marker", R"({"sessionId":"ra_1","nodeId":"ghost","lineIndex":0})", "error: Node 'ghost' not found"},
      {"ra_set_node_context",
       R"({"sessionId":"ra_1","nodeId":"ghost","linesBefore":1,"linesAfter":0,"concatenate":false})",
       "error: Node 'ghost' not found"},
      {"ra_set_node_range", R"({"sessionId":"ra_7","nodeId":"node_1"})", "error: Session 'ra_7' not found"},
      {"ra_update_action", R"({"sessionId":"ra_1","actionId":"act_9","params":{}})", "error: Action 'act_9' not found"},
      {"ra_move_action", R"({"sessionId":"ra_1","actionId":"act_2","direction":-1})", "null"},
      {"ra_update_marker", R"({"sessionId":"ra_1","markerId":"mk_9","description":""})",
       "error: Marker 'mk_9' not found"},
      {"ra_delete_node", R"({"sessionId":"ra_1","nodeId":"root"})", "error: Cannot delete root node"},
      {"ra_move_node", R"({"sessionId":"ra_1","nodeId":"root","direction":1})", "error: Cannot move root node"},
      {"ra_copy_subtree", R"({"sessionId":"ra_1","sourceNodeId":"root","targetParentId":"root"})",
       "error: Cannot copy root node"},
      {"ra_copy_subtree", R"({"sessionId":"ra_1","sourceNodeId":"node_1","targetParentId":"node_1"})",
       R"("node_4")"},
      {"ra_set_node_enabled", R"({"sessionId":"ra_1","nodeId":"root","enabled":false})",
       "error: Cannot disable root node"},
      {"ra_set_node_enabled", R"({"sessionId":"ra_1","nodeId":"node_1","enabled":"yes"})",
       "error: invalid args `enabled` for command `ra_set_node_enabled`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"ra_move_node", R"({"sessionId":"ra_1","nodeId":"node_1","direction":4294967296})",
       "error: invalid args `direction` for command `ra_move_node`: invalid value: integer `4294967296`, expected i32"},
      {"ra_path_exists", R"({"filePath":""})", "false"},
      {"ra_path_exists", R"({"filePath":"/"})", "true"},
      {"ra_path_exists", R"({"filePath":"/no/such/place"})", "false"},
  });
  // The action keeps its capture reference; the copy renumbered its action.
  auto actions = with_tree("ra_1", [](auto& t) { return t.node("node_4")->mappingActions; });
  // Fatal on purpose, since the next lines index element 0.
  ASSERT_EQ(actions.size(), 1u);
  // The copy took 4 for its node and then 5 for its action, so the source's `act_2` and the copied
  // action stay distinct within the tree.
  EXPECT_EQ(actions[0].id, "act_5");
  EXPECT_EQ(actions[0].captureRef, std::optional<std::string>("a.1"));
  // The session was clean when the table asked early on; the edits after that made it dirty.
  EXPECT_TRUE(dirty("ra_1"));
  EXPECT_EQ(answer("ra_reset_session_to_blank", {{"sessionId", "ra_1"}}), "null");
  // The reset leaves a clean session, although it has just changed the whole tree.
  EXPECT_FALSE(dirty("ra_1"));
  // The text comparison also fixes the order of the keys and shows which ones a blank root still
  // writes, such as the empty `captureMaxText`.
  EXPECT_EQ(answer("ra_get_tree", {{"sessionId", "ra_1"}}),
            R"([{"id":"root","summary":"Root File","searchPattern":"","extraPatterns":[],"replacePattern":"",)"
            R"("extraReplacements":[],"searchType":"pcre2","nodeKind":"search","resultView":"text","state":"idle",)"
            R"("resultCount":0,"resultsOnDisk":false,"children":[],"enabled":true,"captureMaxText":{},)"
            R"("mappingActions":[]}])");
  // The reset replaces the contents but not the identity, so the tree still carries the id it is
  // registered under.
  EXPECT_EQ(with_tree("ra_1", [](auto& t) { return t.sessionId; }), "ra_1");
}

// Range, window and context are optional parts of a node. Each is first set and then cleared
// through the same command, by arguments that leave it nothing to do.
TEST_F(SessionCommands, RangeWindowAndContextSettings) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  // The range runs backwards, from 500 to 100, and the command accepts it.
  steps({
      {"ra_add_node", R"({"sessionId":"ra_1","parentId":"root","pattern":"a","replacement":"","searchType":"ripGrep"})",
       R"("node_1")"},
      {"ra_set_node_range", R"({"sessionId":"ra_1","nodeId":"node_1","startLine":500,"endLine":100})", "null"},
      {"ra_set_node_window",
       R"({"sessionId":"ra_1","nodeId":"node_1","startToken":" S ","endToken":"","linesAfterEnd":3})", "null"},
      {"ra_set_node_context", R"({"sessionId":"ra_1","nodeId":"node_1","linesBefore":2,"linesAfter":0,"concatenate":true})",
       "null"},
  });
  // The node is copied out, so the checks work on a snapshot that later commands do not change.
  auto n = with_tree("ra_1", [](auto& t) { return *t.node("node_1"); });
  // The bounds are stored as given, neither swapped nor refused.
  EXPECT_EQ(n.range, (regex_analysis::model::NodeRange{500, 100}));
  ASSERT_TRUE(n.window);
  // The spaces around the token are kept; blankness is tested without trimming what is stored.
  EXPECT_EQ(n.window->startToken, " S ");
  EXPECT_EQ(n.window->linesAfterEnd, std::optional<std::uint32_t>(3));
  ASSERT_TRUE(n.context);
  // The call gave no separator, which is stored as an empty one.
  EXPECT_EQ(n.context->separator, "");
  EXPECT_EQ(n.context->linesBefore, 2u);
  // What clears each setting: a null start with no end for the range, a start token of spaces only
  // for the window, and zero lines on both sides for the context. The other arguments, such as
  // `endToken` "E" or the separator "|", do not keep the setting alive.
  steps({
      {"ra_set_node_range", R"({"sessionId":"ra_1","nodeId":"node_1","startLine":null})", "null"},
      {"ra_set_node_window",
       R"({"sessionId":"ra_1","nodeId":"node_1","startToken":"   ","endToken":"E","linesBeforeStart":1})", "null"},
      {"ra_set_node_context",
       R"({"sessionId":"ra_1","nodeId":"node_1","linesBefore":0,"linesAfter":0,"concatenate":true,"separator":"|"})",
       "null"},
      {"ra_set_node_range", R"({"sessionId":"ra_1","nodeId":"nope"})", "error: Node 'nope' not found"},
  });
  // Read again, because the earlier copy still holds the old settings.
  n = with_tree("ra_1", [](auto& t) { return *t.node("node_1"); });
  EXPECT_FALSE(n.range);
  EXPECT_FALSE(n.window);
  EXPECT_FALSE(n.context);
}

TEST_F(SessionCommands, RemovingSessionsAndNodesDeletesTheirSpillFiles) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  // `node_1` holds `node_2`, and `node_3` is its sibling. Deleting `node_1` must therefore delete
  // pairs a and b and leave c.
  ASSERT_EQ(answer("ra_add_node", Json::parse(R"({"sessionId":"ra_1","parentId":"root","pattern":"a","replacement":"","searchType":"pcre2"})")), R"("node_1")");
  ASSERT_EQ(answer("ra_add_node", Json::parse(R"({"sessionId":"ra_1","parentId":"node_1","pattern":"b","replacement":"","searchType":"pcre2"})")), R"("node_2")");
  ASSERT_EQ(answer("ra_add_node", Json::parse(R"({"sessionId":"ra_1","parentId":"root","pattern":"c","replacement":"","searchType":"pcre2"})")), R"("node_3")");
  auto a = spill_pair("a"), b = spill_pair("b"), c = spill_pair("c");
  fs::remove(a.rows_file);  // gone already: not an error
  with_tree("ra_1", [&](auto& t) {
    t.node("node_1")->spill = a;
    t.node("node_2")->spill = b;
    t.node("node_3")->spill = c;
    return 0;
  });
  EXPECT_EQ(answer("ra_delete_node", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}}), "null");
  // Pair a had lost its rows file beforehand, so this also shows that a missing rows file does not
  // keep the index file from being deleted.
  for (const auto& d : {a, b}) {
    EXPECT_FALSE(fs::exists(d.rows_file));
    EXPECT_FALSE(fs::exists(d.index_file));
  }
  EXPECT_TRUE(fs::exists(c.rows_file));

  // A run that reads node_3's files keeps them until it lets go.
  auto& ledger = state.get<regex_analysis::commands::SpillFileLedger>();
  // The hold is taken from the tree, so it must come before the removal, after which the session
  // can no longer be looked up.
  const auto hold = with_tree("ra_1", [&](auto& t) { return ledger.hold(t); });
  // The removal answers at once and does not wait for the hold; only the deletion of the files is
  // put off.
  EXPECT_EQ(answer("ra_remove_session", {{"sessionId", "ra_1"}}), "null");
  EXPECT_TRUE(fs::exists(c.rows_file));
  EXPECT_TRUE(fs::exists(c.index_file));
  // Releasing the last hold carries out the postponed deletion, with no second request.
  ledger.release(hold);
  EXPECT_FALSE(fs::exists(c.rows_file));
  EXPECT_FALSE(fs::exists(c.index_file));
  EXPECT_EQ(answer("ra_get_tree", {{"sessionId", "ra_1"}}), "error: Session 'ra_1' not found");
}

TEST_F(SessionCommands, AHoldOnOnePairKeepsItThroughADropUntilReleased) {
  auto& ledger = state.get<regex_analysis::commands::SpillFileLedger>();
  auto a = spill_pair("one"), b = spill_pair("other");
  {
    // This hold covers one pair and is tied to the block: its destructor releases it at the
    // closing brace.
    regex_analysis::commands::SpillHold hold(ledger, a);
    EXPECT_TRUE(ledger.held(a.rows_file));
    EXPECT_FALSE(ledger.held(b.rows_file));
    // The same call has two outcomes: for the held pair a the deletion is only noted, for b it
    // happens immediately.
    ledger.remove_pair(a);
    ledger.remove_pair(b);
    EXPECT_TRUE(fs::exists(a.rows_file)) << "a reader still holds it";
    EXPECT_FALSE(fs::exists(b.rows_file));
  }
  // No call asked for this after the block; the end of the hold finished the earlier
  // `remove_pair`, for both files.
  EXPECT_FALSE(fs::exists(a.rows_file));
  EXPECT_FALSE(fs::exists(a.index_file));
}

TEST_F(SessionCommands, ResetForFileKeepsConfigurationAndDropsResults) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  ASSERT_EQ(answer("ra_add_node", Json::parse(R"({"sessionId":"ra_1","parentId":"root","pattern":"a","replacement":"","searchType":"pcre2"})")), R"("node_1")");
  ASSERT_EQ(answer("ra_set_user_variable", {{"sessionId", "ra_1"}, {"name", "u"}, {"value", "1"}}), "null");
  auto d = spill_pair("r");
  // Plants what a finished run leaves behind: a spilled result, a success state and a variable
  // assigned by the run.
  with_tree("ra_1", [&](auto& t) {
    t.node("node_1")->spill = d;
    t.node("node_1")->state = regex_analysis::model::NodeState::success;
    t.variables.set("%g:run%", "7");
    return 0;
  });
  EXPECT_EQ(answer("ra_reset_for_file", {{"sessionId", "ra_1"}, {"fileId", "g"}}), "null");
  // The spilled pair said one row, so 0 shows that the count no longer comes from it.
  EXPECT_EQ(answer("ra_get_result_count", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}}), "0");
  // The user variable survives and `%g:run%` is gone: the reset tells them apart by how they were
  // set, not by their names.
  EXPECT_EQ(answer("ra_get_variables", {{"sessionId", "ra_1"}}),
            R"([{"name":"%g:u%","value":"1","varType":"user","readOnly":false}])");
  with_tree("ra_1", [&](auto& t) {
    EXPECT_FALSE(t.node("node_1")->spill);
    EXPECT_EQ(t.node("node_1")->searchPattern, "a");
    return 0;
  });
  // The lock is held until the test ends, so every registry command has to come before it.
  auto lock = state.get<regex_analysis::session::SharedSessions>().lock();
  EXPECT_EQ((*lock)->get_session("ra_1")->fileId, "g");
  EXPECT_TRUE(fs::exists(d.rows_file));  // the files stay
}

TEST_F(SessionCommands, APoisonedRegistryAnswersLockErrors) {
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
  // The exception leaves the callback while the registry is locked; it reaches the caller and also
  // poisons the lock. The return type is spelled out because a body that only throws would deduce
  // void.
  EXPECT_THROW(with_tree("ra_1", [](auto&) -> int { throw std::runtime_error("inside"); }), std::runtime_error);
  const std::string lockError = "error: Lock error: poisoned lock: another task failed inside";
  // `ra_is_dirty` and `ra_remove_session` answer false and null for an unknown session, but a
  // poisoned lock is reported as an error and not hidden behind those answers.
  for (const char* command : {"ra_get_tree", "ra_is_dirty", "ra_remove_session", "ra_get_variables"})
    EXPECT_EQ(answer(command, {{"sessionId", "ra_1"}}), lockError) << command;
  EXPECT_EQ(answer("ra_create_session", {{"fileId", "f"}}), lockError);
  EXPECT_EQ(answer("ra_run", {{"sessionId", "ra_1"}, {"nodeId", "root"}}), lockError);
  // Commands that use no registry go on.
  EXPECT_EQ(answer("ra_match_line_indices", {{"pattern", "a"}, {"lines", {"a"}}}), "[0]");
  // The run status is kept apart from the registry, and null here means that no run is known for
  // the session.
  EXPECT_EQ(answer("ra_get_run_status", {{"sessionId", "ra_1"}}), "null");
}

}  // namespace
}  // namespace racmd_test
