// Whole runs of small trees over small logs: the rows each node ends with,
// the planner's order and errors, the result cap, cancel and spilling.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/spilled_columns.hpp"
#include "regex_analysis/tables/written_columns.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis;
using namespace engine_test;
using engine::CancelFlag;
using engine::TextBuffer;
using model::ActionType;
using model::MappingAction;
using model::NodeState;
using model::RegexNode;
using model::RegexTree;
using engine::Rows;

namespace {

// The parent must already be in the tree, since it is looked up without a check and gets the
// child's id appended. Children therefore keep the order of the calls. The returned reference lets
// a test set further fields on the stored node.
RegexNode& add(RegexTree& tree, const std::string& id, const std::string& parent, const std::string& pattern,
               const std::string& tmpl = "") {
  RegexNode n = RegexNode::make(id, parent);
  n.searchPattern = pattern;
  n.replacePattern = tmpl;
  tree.node(parent)->children.push_back(id);
  tree.nodes.put(id, std::move(n));
  return *tree.node(id);
}

// The name may be bare or already wrapped, as in "y" and "%g:total%". The value assigned is that
// of group 1 at the moment the action runs, so earlier actions on that group show in it.
MappingAction assign_global(const std::string& name) {
  MappingAction a;
  a.id = "act_" + name;
  a.captureGroup = 1;
  a.actionType = ActionType::assignGlobalVar;
  a.params.varName = name;
  return a;
}

// The reference in the prefix text does two things: it makes the branch a reader for the planner,
// and it puts the variable's value in front of group 1, where the test can see it.
MappingAction reads(const std::string& ref) {
  MappingAction a;
  a.id = "act_read";
  a.captureGroup = 1;
  a.actionType = ActionType::prefix;
  a.params.text = ref;
  return a;
}

// The progress lines are kept in the order they came, so a test can check both what was reported
// and when.
struct Run {
  std::vector<std::string> progress;
  std::expected<engine::RunStats, std::string> result;
};

// One worker keeps the order of the progress lines fixed. A cap of 0 sets no limit, and the path
// is needed only by searches that read the file themselves.
Run run(RegexTree& tree, TextBuffer& buf, const std::string& from = "root", std::uint64_t cap = 0,
        const std::optional<std::filesystem::path>& path = std::nullopt, bool cancelled = false) {
  Run r;
  CancelFlag cancel{cancelled};
  // The lock table is handed over by address and has to outlive the run; trees without a spill
  // configuration get it as well.
  regex_analysis::spill::LaunchLocks locks;
  r.result = engine::run_from_node(tree, from, buf, path, cancel,
                                     [&](std::string s) { r.progress.push_back(std::move(s)); },
                                     {.max_workers = 1, .result_cap = cap, .launch_locks = &locks});
  return r;
}

std::vector<std::string> texts(const RegexTree& t, const std::string& id) { return texts_of(t.node(id)->rows()); }
std::vector<std::uint64_t> lines(const RegexTree& t, const std::string& id) { return lines_of(t.node(id)->rows()); }

const char* kLog =
    "2024-01-01 INFO db=alpha port=5432\n"    // 0
    "2024-01-01 WARN db=beta port=5433\n"     // 1
    "2024-01-02 INFO cache hit\n"             // 2
    "2024-01-02 ERROR db=gamma port=9\n"      // 3
    "2024-01-03 INFO cache miss\n"            // 4
    "2024-01-03 WARN disk 91%\n";             // 5

}  // namespace

// Each case builds its own tree and names the node to look at. Line numbers and texts are checked
// separately, as a row may keep its line number while a template or joined context changes its
// text.
TEST(Executor, TableOfTreesAndTheirRows) {
  struct Case {
    const char* name;
    std::function<void(RegexTree&)> build;
    std::string node;
    std::vector<std::uint64_t> want_lines;
    std::vector<std::string> want_texts;
  };
  const std::vector<Case> cases = {
      {"plain search with template", [](RegexTree& t) { add(t, "n1", "root", "db=(\\w+) port=(\\d+)", "[$1] $2"); },
       "n1", {0, 1, 3}, {"[alpha] 5432", "[beta] 5433", "[gamma] 9"}},
      {"top-level range counts from 1",
       [](RegexTree& t) { add(t, "n1", "root", "INFO").range = model::NodeRange{2, 3}; }, "n1", {2}, {"2024-01-02 INFO cache hit"}},
      {"child range counts from 0",
       [](RegexTree& t) {
         add(t, "p", "root", "2024");
         add(t, "c", "p", "2024").range = model::NodeRange{2, 3};
       },
       "c", {2, 3}, {"2024-01-02 INFO cache hit", "2024-01-02 ERROR db=gamma port=9"}},
      {"top-level window",
       [](RegexTree& t) { add(t, "n1", "root", "db").window = model::NodeWindow{"WARN", "ERROR", 0, 0}; }, "n1",
       {1, 3}, {"2024-01-01 WARN db=beta port=5433", "2024-01-02 ERROR db=gamma port=9"}},
      {"top-level context joined",
       [](RegexTree& t) { add(t, "n1", "root", "ERROR").context = model::NodeContext{" | ", 1, 1, true}; }, "n1",
       {3}, {"2024-01-02 INFO cache hit | 2024-01-02 ERROR db=gamma port=9 | 2024-01-03 INFO cache miss"}},
      {"top-level context as rows",
       [](RegexTree& t) { add(t, "n1", "root", "cache").context = model::NodeContext{"", 0, 1, false}; }, "n1",
       {2, 3, 4, 5}, {"2024-01-02 INFO cache hit", "2024-01-02 ERROR db=gamma port=9", "2024-01-03 INFO cache miss",
                      "2024-01-03 WARN disk 91%"}},
      {"child context from parent rows",
       [](RegexTree& t) {
         add(t, "p", "root", "db=", "$0");
         add(t, "c", "p", "beta").context = model::NodeContext{"", 1, 1, true};
       },
       "c", {1}, {"2024-01-01 INFO db=alpha port=5432 2024-01-01 WARN db=beta port=5433 2024-01-02 ERROR db=gamma port=9"}},
      {"child searches parent's display text",
       [](RegexTree& t) {
         // The anchored pattern can only match the text the parent's template made, because no
         // line of the log starts with "name:".
         add(t, "p", "root", "db=(\\w+)", "name:$1");
         add(t, "c", "p", "^name:(a\\w+)$");
       },
       "c", {0}, {"name:alpha"}},
      {"multi-pattern with a template per scope",
       [](RegexTree& t) {
         // With several patterns each one has a scope letter, a for the first and b for the next,
         // and the extra template belongs to the extra pattern. The rows of both come out merged
         // in log order.
         auto& n = add(t, "n1", "root", "db=(?<db>\\w+)", "A:$a.db");
         n.extraPatterns = {"disk (\\d+)%"};
         n.extraReplacements = {"B:$b.1"};
       },
       "n1", {0, 1, 3, 5}, {"A:alpha", "A:beta", "A:gamma", "B:91"}},
      {"extra templates with forced blank and blank",
       [](RegexTree& t) {
         // With one pattern the extra templates add rows to each match instead. Four templates,
         // counting the blank main one, give three rows here: the line itself, the forced blank
         // and the filled "then $1".
         auto& n = add(t, "n1", "root", "cache (\\w+)");
         n.extraReplacements = {"$$empty$$", "  ", "then $1"};
       },
       "n1", {2, 2, 2, 4, 4, 4},
       {"2024-01-02 INFO cache hit", "", "then hit", "2024-01-03 INFO cache miss", "", "then miss"}},
      {"regular-expression macro in the pattern",
       [](RegexTree& t) {
         // The macro's text is pasted in place, so the parentheses around it matter: without them
         // the alternation would read as ERROR, or WARN followed by db.
         t.regexMacros["lvl"] = "ERROR|WARN";
         add(t, "n1", "root", "(${lvl}) db");
       },
       "n1", {1, 3}, {"2024-01-01 WARN db=beta port=5433", "2024-01-02 ERROR db=gamma port=9"}},
  };
  for (const auto& c : cases) {
    RegexTree tree;
    c.build(tree);
    auto buf = memory_log(kLog);
    auto r = run(tree, buf);
    ASSERT_TRUE(r.result) << c.name << ": " << r.result.error();
    EXPECT_EQ(lines(tree, c.node), c.want_lines) << c.name;
    EXPECT_EQ(texts(tree, c.node), c.want_texts) << c.name;
  }
}

// Slot 0 of the captures is left empty, and the groups follow by number. A named group is stored
// twice, under its number and under its name.
TEST(Executor, RowFieldsOfASearchAndItsChild) {
  RegexTree tree;
  add(tree, "p", "root", "db=(?<db>\\w+) port=(\\d+)");
  add(tree, "c", "p", "port=(\\d)\\d+");
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& p = tree.node("p")->rows();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].captures, (std::vector<std::string>{"", "alpha", "5432"}));
  EXPECT_EQ(p[0].scopedCaptures, (std::map<std::string, std::string>{{"db", "alpha"}}));
  EXPECT_TRUE(p[0].decorations.empty());
  // The maximum is the longest text seen for a key. "alpha" and "gamma" are equally long, and the
  // one met first stays.
  EXPECT_EQ(tree.node("p")->captureMaxText, (std::map<std::string, std::string>{{"db", "alpha"}}));
  EXPECT_EQ(tree.node("p")->state, NodeState::success);
  const auto& c = tree.node("c")->rows();
  // The child asks for at least two port digits, so the gamma row with port 9 drops out. Three
  // parent rows and two child rows make the total of 5 checked below.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].captures, (std::vector<std::string>{"", "5"}));
  EXPECT_EQ(tree.node("c")->captureMaxText.at("0"), "2024-01-01 INFO db=alpha port=5432");
  EXPECT_EQ(r.result->totalResults, 5u);
  EXPECT_EQ(r.progress.front(), "Preparing run from node 'root'");
}

// The branches are added in the reverse of the order they must run in, so a run in child order
// would fail the test.
TEST(Executor, GlobalsOrderBranchesInLayers) {
  RegexTree tree;
  add(tree, "C", "root", "cache (\\w+)").mappingActions = {reads("%g:y%")};
  auto& b = add(tree, "B", "root", "db=(\\w+)");
  // The prefix comes before the assignment, so y takes the text that already carries x.
  b.mappingActions = {reads("%g:x%"), assign_global("y")};
  add(tree, "A", "root", "INFO (\\w+)").mappingActions = {assign_global("x")};
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  std::vector<std::string> order;
  for (const auto& p : r.progress)
    if (p.starts_with("Processing node")) order.push_back(p);
  EXPECT_EQ(order, (std::vector<std::string>{"Processing node 'A'", "Processing node 'B'", "Processing node 'C'"}));
  // The assigned globals end in the tree's variable table.
  EXPECT_NE(tree.variables.find("%g:x%"), nullptr);
  ASSERT_NE(tree.variables.find("%g:y%"), nullptr);
  // A's last x is "cache"; B prefixes it to each db name and assigns y; C,
  // running last, prefixes B's last y.
  EXPECT_EQ(tree.variables.find("%g:x%")->value, "cache");
  EXPECT_EQ(tree.variables.find("%g:y%")->value, "cachegamma");
  // Without a template the row shows the whole line with the changed group put back in its place;
  // the text around the group is left alone.
  EXPECT_EQ(texts(tree, "C"),
            (std::vector<std::string>{"2024-01-02 INFO cache cachegammahit", "2024-01-03 INFO cache cachegammamiss"}));
}

// The file searches need a real path, so the log is written to disk and the same file is used for
// all three types.
TEST(Executor, SearchTypesGiveTheSameRows) {
  TempDir dir;
  auto path = dir.write("types.log", kLog);
  auto buf = open_log(path);
  std::vector<engine::Rows> results;
  for (auto t : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
    RegexTree tree;
    add(tree, "n1", "root", "db=(\\w+) port=(\\d+)").searchType = t;
    auto r = run(tree, buf, "root", 0, path);
    ASSERT_TRUE(r.result) << r.result.error();
    // The rows are copied out because the tree that owns them ends with this pass of the loop.
    results.push_back(tree.node("n1")->rows().to_vector());
    if (t == model::SearchType::ripGrep) {
      EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), "Searching root file with RipGrep..."), r.progress.end());
    }
  }
  EXPECT_EQ(results[0].size(), 3u);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);

  // Without a file path the file searches fall back to the scan.
  auto mem = memory_log(kLog);
  // The same pattern over a log held in memory has no path to give to the file search. The
  // progress line tells of the fallback, and the rows must equal those found in the file.
  RegexTree tree;
  add(tree, "n1", "root", "db=(\\w+) port=(\\d+)").searchType = model::SearchType::ripGrep;
  auto r = run(tree, mem);
  EXPECT_NE(std::find(r.progress.begin(), r.progress.end(),
                      "RipGrep unavailable for in-memory source; falling back to regex scan"),
            r.progress.end());
  EXPECT_EQ(tree.node("n1")->rows(), results[0]);
}

// One node uses the bare name and the other the wrapped one, which the planner has to see as the
// same global. It refuses the tree before any node is touched, so the only progress line is the
// opening one.
TEST(Executor, TwoWritersOfOneGlobalRunNothing) {
  RegexTree tree;
  add(tree, "n1", "root", "INFO").mappingActions = {assign_global("total")};
  add(tree, "n2", "root", "WARN").mappingActions = {assign_global("%g:total%")};
  tree.variables.set("%g:old%", "1");
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), "Invalid global variable configuration: '%g:total%' is assigned by both 'n1' and 'n2'");
  EXPECT_EQ(r.progress, std::vector<std::string>{"Preparing run from node 'root'"});
  EXPECT_EQ(tree.node("n1")->state, NodeState::idle);
  EXPECT_EQ(tree.variables.find("%g:old%"), nullptr);  // mapping variables are cleared first
}

// Fifty lines hit and the cap is 10, so the search ends with 10 rows, which the two templates turn
// into 20.
TEST(Executor, ResultCapCountAndItsLineOnce) {
  auto buf = memory_log(numbered_log(12000, [](std::size_t i) { return i < 50; }));
  RegexTree tree;
  add(tree, "n1", "root", "hit").extraReplacements = {"again $0"};
  auto r = run(tree, buf, "root", 10);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(tree.node("n1")->rows().size(), 20u);  // the cap counts search rows; templates double them
  EXPECT_EQ(r.result->totalResults, 20u);
  EXPECT_EQ(std::count(r.progress.begin(), r.progress.end(), "Result cap (10) reached — search stopped early"), 1);
}

// Four kinds of node are not searched: a disabled one, a node below it, a graph, and one whose
// pattern is empty. The sibling added last shows that the run goes on after them.
TEST(Executor, DisabledEmptyAndOtherKinds) {
  RegexTree tree;
  auto& p = add(tree, "p", "root", "db");
  auto& off = add(tree, "off", "p", "alpha");
  off.enabled = false;
  add(tree, "under_off", "off", "x");
  add(tree, "graph", "p", "x").nodeKind = model::NodeKind::graph;
  // The pattern is not empty as written; it becomes so when the macro, set on the next line, is
  // expanded. The macro only has to be in place by the time of the run.
  add(tree, "empty", "p", "${nothing}");
  tree.regexMacros["nothing"] = "";
  add(tree, "under_empty", "empty", ".");
  add(tree, "after_disabled", "p", "db");
  (void)p;
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), "Skipping disabled branch 'off'"), r.progress.end());
  EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), "Processing node 'empty' (empty pattern)"),
            r.progress.end());
  for (const char* id : {"off", "under_off", "graph", "empty"}) EXPECT_EQ(tree.node(id)->state, NodeState::idle) << id;
  // A child of the node with the empty pattern is still searched, over no rows, and so ends as
  // noResults. Nodes that were passed over stay idle.
  EXPECT_EQ(tree.node("under_empty")->state, NodeState::noResults);
  EXPECT_EQ(tree.node("after_disabled")->rows().size(), 3u);
}

// An unknown start node and a pattern that does not compile are errors. A cancel is not: the
// result holds a value with its cancelled flag set, so callers have to look at the flag as well.
TEST(Executor, ErrorsAndCancel) {
  auto buf = memory_log(kLog);
  {
    RegexTree tree;
    auto r = run(tree, buf, "node_404");
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), "Node 'node_404' not found");
  }
  {
    RegexTree tree;
    add(tree, "n1", "root", "(");
    auto r = run(tree, buf);
    ASSERT_FALSE(r.result);
    EXPECT_TRUE(r.result.error().starts_with("Invalid regex: "));
    EXPECT_EQ(tree.node("n1")->state, NodeState::idle);
  }
  {
    RegexTree tree;
    add(tree, "n1", "root", "db");
    // The flag is set before the run starts, so the node is not searched and keeps its idle state.
    auto r = run(tree, buf, "root", 0, std::nullopt, true);
    ASSERT_TRUE(r.result);
    EXPECT_TRUE(r.result->cancelled);
    EXPECT_TRUE(tree.node("n1")->rows().empty());
    EXPECT_EQ(tree.node("n1")->state, NodeState::idle);
  }
}

TEST(Executor, TopLevelContextReadsWindowsOfAFileLog) {
  TempDir dir;
  auto path = dir.write("ctx.log", numbered_log(200, [](std::size_t i) { return i == 10 || i == 50; }));
  auto buf = open_log(path);
  RegexTree tree;
  add(tree, "n1", "root", "hit").context = model::NodeContext{"", 2, 0, false};
  auto r = run(tree, buf, "root", 0, path);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(lines(tree, "n1"), (std::vector<std::uint64_t>{8, 9, 10, 48, 49, 50}));
  EXPECT_EQ(texts(tree, "n1")[4], "line 49");
}

// A node spills when it has more rows than the threshold, not when it reaches it: three rows stay
// in memory at 3 and go to disk at 2.
TEST(Executor, SpillAboveTheThreshold) {
  TempDir dir;
  auto buf = memory_log(kLog);
  for (std::uint64_t threshold : {3u, 2u}) {
    RegexTree tree;
    tree.sessionId = "ra_1";
    tree.spillConfig = model::SpillConfig{dir.path, threshold};
    add(tree, "n1", "root", "db=(\\w+)");
    auto r = run(tree, buf);
    ASSERT_TRUE(r.result) << r.result.error();
    const auto& n = *tree.node("n1");
    if (threshold == 3) {
      EXPECT_EQ(n.rows().size(), 3u);
      EXPECT_FALSE(n.spill);
    } else {
      // After a spill the rows in memory are empty while the state is still success, so an empty
      // row list alone does not mean that nothing matched.
      EXPECT_TRUE(n.rows().empty());
      ASSERT_TRUE(n.spill);
      EXPECT_EQ(n.spill->total_rows, 3u);
      EXPECT_EQ(n.state, NodeState::success);
    }
  }
  RegexTree bad;
  bad.sessionId = "ra_2";
  // The spill directory would lie below a plain file and cannot be created. The threshold of 0
  // makes the three rows try to spill anyway.
  bad.spillConfig = model::SpillConfig{dir.write("a-file", "x") / "deeper", 0};
  add(bad, "n1", "root", "db");
  auto r = run(bad, buf);
  // A failed spill costs no results: the run succeeds, reports a warning in its stats and as a
  // progress line, and keeps the rows in memory.
  ASSERT_TRUE(r.result);
  ASSERT_EQ(r.result->warnings.size(), 1u);
  EXPECT_TRUE(r.result->warnings[0].starts_with("Spill write failed for node 'n1': "));
  EXPECT_TRUE(r.result->warnings[0].ends_with(" — 3 results kept in memory"));
  EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), "[Spill] Warning: " + r.result->warnings[0]),
            r.progress.end());
  EXPECT_EQ(bad.node("n1")->rows().size(), 3u);
}

// A node's spill records the columns of its plain groups: they answer as
// the columns read back from the records do.
TEST(Executor, ASpillRecordsTheColumnsOfItsGroups) {
  TempDir dir;
  auto buf = memory_log(kLog);
  RegexTree tree;
  tree.sessionId = "ra_1";
  tree.spillConfig = model::SpillConfig{dir.path, 0};
  add(tree, "n1", "root", "db=(\\w+)");
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& n = *tree.node("n1");
  ASSERT_TRUE(n.spill);
  ASSERT_TRUE(regex_analysis::tables::held_written_columns(*n.spill));
  EXPECT_TRUE(regex_analysis::spill::records_sound(*n.spill));
  const model::DiskResults unheld = *n.spill;  // a copy holds nothing: read from the records
  // The pattern has one group only, so "$2" checks that both ways also agree on a reference to a
  // group that does not exist.
  for (const char* ref : {"$0", "$1", "$2"}) {
    const auto recorded = regex_analysis::tables::held_spilled_text_column(*n.spill, ref);
    const auto read = regex_analysis::tables::spilled_text_column(unheld, ref);
    ASSERT_TRUE(recorded && read && *read) << ref;
    EXPECT_EQ(recorded->texts, (*read)->texts) << ref;
    EXPECT_EQ(recorded->codes, (*read)->codes) << ref;
  }
}

// A tree that may spill is not run without the launch's lock table, and
// nothing of it is searched.
TEST(Executor, ASpillingTreeNeedsTheLaunchLocks) {
  TempDir dir;
  auto buf = memory_log(kLog);
  RegexTree tree;
  tree.sessionId = "ra_1";
  tree.spillConfig = model::SpillConfig{dir.path, 0};
  add(tree, "n1", "root", "db=(\\w+)");
  CancelFlag cancel{false};
  // Calls the engine directly because the run helper supplies a lock table. Leaving it out of the
  // options is what the test is about.
  auto r = engine::run_from_node(tree, "root", buf, std::nullopt, cancel, [](std::string) {}, {.max_workers = 1});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A run that spills needs the launch's lock table");
  EXPECT_EQ(tree.node("n1")->state, NodeState::idle);
  // The refusal comes before anything is written, so the spill directory must still be empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// Decoration offsets count within the text the template made, not within the log line. In
// "alpha:5432" group 2 starts after the six characters "alpha:" and ends at 10, one past its last
// character.
TEST(Executor, ColoursOfActionsBecomeDecorationsOfTheTemplate) {
  RegexTree tree;
  MappingAction red;
  red.id = "act_red";
  red.captureGroup = 2;
  red.actionType = ActionType::backgroundColor;
  red.params.color = "#ff0000";
  add(tree, "n1", "root", "db=(\\w+) port=(\\d+)", "$1:$2").mappingActions = {red};
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& rows = tree.node("n1")->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].displayText, "alpha:5432");
  ASSERT_EQ(rows[0].decorations.size(), 1u);
  EXPECT_EQ(rows[0].decorations[0].start, 6u);
  EXPECT_EQ(rows[0].decorations[0].end, 10u);
  EXPECT_EQ(rows[0].decorations[0].bgColor, "#ff0000");
  EXPECT_EQ(rows[2].displayText, "gamma:9");
  EXPECT_EQ(rows[2].decorations[0].start, 6u);
  EXPECT_EQ(rows[2].decorations[0].end, 7u);
  // The style is also kept by group number, apart from its place in the text, while the captures
  // hold the matched values unchanged.
  EXPECT_EQ(rows[0].captureStyles.at("2").bgColor, "#ff0000");
  EXPECT_EQ(rows[0].captures, (std::vector<std::string>{"", "alpha", "5432"}));
  // One action on each of three rows gives at least three operations.
  EXPECT_GE(r.result->actionOps, 3u);
}

// The scan goes in chunks of 5000 lines. The callback cancels when the second chunk is announced;
// that chunk is still finished, but the third is not begun.
TEST(Executor, CancelDuringTheScanKeepsThePartialRows) {
  auto buf = memory_log(numbered_log(12000, [](std::size_t i) { return i % 100 == 0; }));
  RegexTree tree;
  add(tree, "n1", "root", "hit");
  add(tree, "child", "n1", "hit");
  CancelFlag cancel{false};
  std::vector<std::string> progress;
  auto r = engine::run_from_node(
      tree, "root", buf, std::nullopt, cancel,
      [&](std::string s) {
        if (s == "Searching root file lines 5000-10000") cancel = true;
        progress.push_back(std::move(s));
      },
      {false, 1, 0});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  // One line in a hundred hits, so 10,000 scanned lines give 100 rows, where a full scan of 12,000
  // would give 120.
  EXPECT_EQ(tree.node("n1")->rows().size(), 100u);  // the first two chunks
  EXPECT_EQ(tree.node("n1")->state, NodeState::error);
  EXPECT_EQ(tree.node("child")->state, NodeState::idle);
  // Rows of a scan that was cut short stay on the node but are not counted in the total.
  EXPECT_EQ(r->totalResults, 0u);
}

// The run starts at n1 itself rather than the root, and the globals still reach the tree's table.
// The variable the user set takes the new value, the last port 9, but stays of kind user. The
// other one was left by an earlier mapping and is gone.
TEST(Executor, AssignedGlobalsUpdateUserVariablesAndReplaceMappingOnes) {
  RegexTree tree;
  tree.variables.set_user("%g:limit%", "5");
  tree.variables.set("%g:stale%", "old");
  add(tree, "n1", "root", "port=(\\d+)").mappingActions = {assign_global("limit")};
  auto buf = memory_log(kLog);
  auto r = run(tree, buf, "n1");
  ASSERT_TRUE(r.result) << r.result.error();
  ASSERT_NE(tree.variables.find("%g:limit%"), nullptr);
  EXPECT_EQ(tree.variables.find("%g:limit%")->value, "9");
  EXPECT_EQ(tree.variables.find("%g:limit%")->kind, model::VarKind::user);
  EXPECT_EQ(tree.variables.find("%g:stale%"), nullptr);
  EXPECT_EQ(r.progress.front(), "Preparing run from node 'n1'");
}

// The child reads what the parent's table shows, with its filter and its order, not the rows as
// they are stored. The filter drops beta.
TEST(Executor, ChildSearchesTheParentsTableView) {
  RegexTree tree;
  auto& p = add(tree, "p", "root", "db=(\\w+) port=(\\d+)");
  add(tree, "c", "p", "db=");
  model::TableConfig table;
  table.columns = {{"db", "1", std::nullopt}, {"port", "2", model::ColumnSortType::decimal}};
  model::TableViewState state;
  state.sortColumn = "port";
  state.columnFilters["db"] = {"alpha", "gamma"};
  table.viewState = state;
  p.resultView = model::NodeResultView::table;
  p.tableConfig = table;
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_EQ(lines(tree, "p"), (std::vector<std::uint64_t>{0, 1, 3}));  // stored in log order
  EXPECT_EQ(lines(tree, "c"), (std::vector<std::uint64_t>{3, 0}));     // the filtered view, by port
}

TEST(Executor, ActionsOnScopedKeysOfAMultiPatternNode) {
  RegexTree tree;
  MappingAction upper;
  upper.id = "act_up";
  upper.captureRef = "b.1";
  upper.actionType = ActionType::toUpper;
  auto& n = add(tree, "n1", "root", "no such line", "<$b.1> $a.1");
  n.extraPatterns = {"WARN (disk) (\\d+)%"};
  n.mappingActions = {upper};
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& rows = tree.node("n1")->rows();
  ASSERT_EQ(rows.size(), 1u);
  // The template sees the transformed value; the stored scoped captures keep
  // the matched one; a reference to the other scope stays as written.
  EXPECT_EQ(rows[0].displayText, "<DISK> $a.1");
  EXPECT_EQ(rows[0].scopedCaptures.at("b.1"), "disk");
  EXPECT_TRUE(rows[0].captures.empty());
  EXPECT_EQ(rows[0].lineNumber, 5u);
}

// All three trees run through as a success with nothing done. This differs from an unknown start
// node, which is an error.
TEST(Executor, NoEnabledTopLevelSearchRunsNothing) {
  struct Case {
    const char* name;
    std::function<void(RegexTree&)> build;
  };
  const std::vector<Case> cases = {
      {"a new tree", [](RegexTree&) {}},
      {"every top-level node disabled",
       [](RegexTree& t) {
         add(t, "a", "root", "db").enabled = false;
         add(t, "under_a", "a", "alpha");
         // This node would assign a global if it ran. Being disabled, it must leave no trace, just
         // like the child below the other disabled node.
         add(t, "b", "root", "(\\d+)").mappingActions = {assign_global("%g:x%")};
         t.node("b")->enabled = false;
       }},
      {"only a graph at the top", [](RegexTree& t) { add(t, "g", "root", "x").nodeKind = model::NodeKind::graph; }},
  };
  for (const auto& c : cases) {
    RegexTree tree;
    c.build(tree);
    auto buf = memory_log(kLog);
    auto r = run(tree, buf);
    ASSERT_TRUE(r.result) << c.name << ": " << r.result.error();
    EXPECT_EQ(r.result->totalResults, 0u) << c.name;
    EXPECT_EQ(r.result->regexOps, 0u) << c.name;
    EXPECT_FALSE(r.result->cancelled) << c.name;
    // The loop goes over all nodes, the root included, so none may have picked up rows or a state.
    for (const auto& [id, n] : tree.nodes) {
      EXPECT_TRUE(n.rows().empty()) << c.name << " " << id;
      EXPECT_EQ(n.state, NodeState::idle) << c.name << " " << id;
    }
  }
}

// Only the matched rows take the node's templates and actions; the lines
// around them stay as the log (or the parent) has them, whether they are rows
// of their own or joined into the match's row.
TEST(Executor, ContextLinesKeepTheirOwnText) {
  // The two HIT lines have one line between them, so with context on both sides "between" belongs
  // to both matches.
  const char* log =
      "before one\n"   // 0
      "c1 HIT\n"       // 1
      "between\n"      // 2
      "c22 HIT\n"      // 3
      "after\n";       // 4
  struct Case {
    const char* name;
    std::function<void(RegexTree&)> build;
    std::string node;
    std::vector<std::uint64_t> want_lines;
    std::vector<std::string> want_texts;
  };
  const std::vector<Case> cases = {
      {"rows of their own",
       [](RegexTree& t) { add(t, "n1", "root", "(c\\d+) HIT", "[$1]").context = model::NodeContext{"", 1, 0, false}; },
       "n1", {0, 1, 2, 3}, {"before one", "[c1]", "between", "[c22]"}},
      {"joined",
       [](RegexTree& t) {
         // The shared line is joined into both rows: at the end of the first and at the start of
         // the second.
         add(t, "n1", "root", "(c\\d+) HIT", "[$1]").context = model::NodeContext{" | ", 1, 1, true};
       },
       "n1", {1, 3}, {"before one | [c1] | between", "between | [c22] | after"}},
      {"whole-line action on a match only",
       [](RegexTree& t) {
         // Group 0 stands for the whole line here: the mark goes in front of "c1 HIT" and not in
         // front of the matched "HIT".
         MappingAction mark;
         mark.id = "act_mark";
         mark.captureGroup = 0;
         mark.actionType = ActionType::prefix;
         mark.params.text = "> ";
         add(t, "n1", "root", "HIT").mappingActions = {mark};
         t.node("n1")->context = model::NodeContext{"", 0, 1, false};
       },
       "n1", {1, 2, 3, 4}, {"> c1 HIT", "between", "> c22 HIT", "after"}},
      {"a child's context from the parent's rows",
       [](RegexTree& t) {
         add(t, "p", "root", "^(\\w+)", "<$1>");
         add(t, "c", "p", "<(c\\d+)>", "#$1").context = model::NodeContext{"", 1, 1, false};
       },
       "c", {0, 1, 2, 2, 3, 4}, {"<before>", "#c1", "<between>", "<between>", "#c22", "<after>"}},
      {"copies of an extra template share the context rows",
       [](RegexTree& t) {
         auto& n = add(t, "n1", "root", "(c2\\d) HIT", "[$1]");
         n.extraReplacements = {"also $1"};
         n.context = model::NodeContext{"", 1, 1, false};
       },
       "n1", {2, 3, 3, 4}, {"between", "[c22]", "also c22", "after"}},
  };
  for (const auto& c : cases) {
    RegexTree tree;
    c.build(tree);
    auto buf = memory_log(log);
    auto r = run(tree, buf);
    ASSERT_TRUE(r.result) << c.name << ": " << r.result.error();
    EXPECT_EQ(lines(tree, c.node), c.want_lines) << c.name;
    EXPECT_EQ(texts(tree, c.node), c.want_texts) << c.name;
  }
}

// Joining puts text in front of the match, so its decorations have to move along by the length of
// that text.
TEST(Executor, JoinedContextKeepsTheColoursOfTheMatch) {
  RegexTree tree;
  MappingAction red;
  red.id = "act_red";
  red.captureGroup = 1;
  red.actionType = ActionType::backgroundColor;
  red.params.color = "#ff0000";
  auto& n = add(tree, "n1", "root", "port=(\\d+)", "p$1");
  n.mappingActions = {red};
  n.context = model::NodeContext{"~", 1, 0, true};
  auto buf = memory_log(kLog);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  const auto& rows = tree.node("n1")->rows();
  ASSERT_EQ(rows.size(), 3u);
  // The line before comes from the log as it is.
  EXPECT_EQ(rows[1].displayText, "2024-01-01 INFO db=alpha port=5432~p5433");
  ASSERT_EQ(rows[1].decorations.size(), 1u);
  // The line before has 34 characters and the separator one, and the template's "p" comes next, so
  // the four digits of 5433 lie from 36 to 40.
  EXPECT_EQ(rows[1].decorations[0].start, 36u);
  EXPECT_EQ(rows[1].decorations[0].end, 40u);
  EXPECT_EQ(rows[1].captureStyles.at("1").bgColor, "#ff0000");
}

namespace {

// The rows a node ends with, read back from its spill pair when it has one.
Rows rows_of_node(const RegexTree& t, const std::string& id) {
  const auto& n = *t.node(id);
  if (!n.spill) return n.rows().to_vector();
  auto back = regex_analysis::spill::load_fully(n.spill->rows_file);
  if (!back) throw std::runtime_error(back.error());
  return std::move(*back);
}

// A parent of every line, its rows spilled part way through when the tree
// spills, and children that search it.
void spill_tree(RegexTree& t) {
  // The extra templates are the blank one, which shows the line, and the forced blank, so one
  // matched line becomes three neighbouring rows.
  add(t, "p", "root", "^(\\w+) (\\d+)$", "$1:$2").extraReplacements = {"", "$$empty$$"};
  add(t, "hits", "p", "hit:(\\d+)", "[$1]");
  add(t, "both", "p", "x").extraPatterns = {"line:(\\d*7)$"};
  // Replaces the pattern given to add, so the node searches for hits ending in 3 and for other
  // lines ending in 7.
  t.node("both")->searchPattern = "hit:(\\d*3)$";
  add(t, "around", "p", "hit:(\\d*99)$").context = model::NodeContext{"", 1, 0, false};
  // Rows that keep their shape are spilled where they lie.
  add(t, "all", "root", "(\\d+)$", "#$1");
}

}  // namespace

// A node of many rows spills them while it makes them, and its children read
// it a page at a time: rows, capture maxima and states are those of the same
// run held in memory, whatever the result cap.
TEST(Executor, StreamedSpillAndPagedChildrenGiveTheRowsOfARunInMemory) {
  // The same tree runs twice, once without and once with a spill configuration, and the run in
  // memory is the measure for the other.
  TempDir dir;
  const std::string log = numbered_log(40'000, [](std::size_t i) { return i % 3 == 0; });
  for (std::uint64_t cap : {0u, 30'000u}) {
    RegexTree kept;
    spill_tree(kept);
    auto buf = memory_log(log);
    auto in_memory = run(kept, buf, "root", cap);
    ASSERT_TRUE(in_memory.result) << in_memory.result.error();

    RegexTree spilled;
    // The cap is part of the session id, so the two passes write to files of their own in the
    // shared directory.
    spilled.sessionId = "ra_s" + std::to_string(cap);
    // Both caps leave more than 20,000 rows in p and in all, so both nodes spill in either pass.
    spilled.spillConfig = model::SpillConfig{dir.path, 20'000};
    spill_tree(spilled);
    auto buf2 = memory_log(log);
    auto on_disk = run(spilled, buf2, "root", cap);
    ASSERT_TRUE(on_disk.result) << on_disk.result.error();
    ASSERT_TRUE(spilled.node("p")->spill) << cap;
    EXPECT_TRUE(spilled.node("p")->rows().empty()) << cap;
    EXPECT_EQ(on_disk.result->totalResults, in_memory.result->totalResults) << cap;
    EXPECT_TRUE(on_disk.result->warnings.empty()) << cap;
    ASSERT_TRUE(spilled.node("all")->spill) << cap;
    for (const char* id : {"p", "hits", "both", "around", "all"}) {
      const Rows want = rows_of_node(kept, id);
      // Two empty lists would also be equal, so the expected rows must not be empty for the
      // comparison to mean anything.
      EXPECT_FALSE(want.empty()) << cap << " " << id;
      EXPECT_EQ(rows_of_node(spilled, id), want) << cap << " " << id;
      EXPECT_EQ(spilled.node(id)->captureMaxText, kept.node(id)->captureMaxText) << cap << " " << id;
      EXPECT_EQ(spilled.node(id)->state, kept.node(id)->state) << cap << " " << id;
    }
    // Each parent row comes out in three: the template, the line, the forced blank.
    EXPECT_EQ(spilled.node("p")->spill->total_rows, cap ? cap * 3 : 120'000u);
  }
}

// A spill that fails after rows went to it keeps every row in memory.
TEST(Executor, ASpillThatFailsPartWayKeepsEveryRow) {
  TempDir dir;
  const std::string log = numbered_log(40'000, [](std::size_t) { return true; });
  RegexTree tree;
  tree.sessionId = "ra_full";
  tree.spillConfig = model::SpillConfig{dir.path, 100};
  add(tree, "n1", "root", "hit (\\d+)", "h$1");
  // The rows file's temporary is a device that takes no bytes.
  const auto rows_file = regex_analysis::spill::jsonl_path(dir.path, "ra_full", "n1");
  // The link is in place before the run, so the temporary file the spill opens leads to a device
  // on which writes fail for lack of space.
  std::filesystem::create_symlink("/dev/full", regex_analysis::spill::tmp_sibling(rows_file));
  auto buf = memory_log(log);
  auto r = run(tree, buf);
  ASSERT_TRUE(r.result) << r.result.error();
  ASSERT_EQ(r.result->warnings.size(), 1u);
  EXPECT_TRUE(r.result->warnings[0].starts_with("Spill write failed for node 'n1': JSONL write")) << r.result->warnings[0];
  EXPECT_TRUE(r.result->warnings[0].ends_with(" — 40000 results kept in memory")) << r.result->warnings[0];
  const auto& n = *tree.node("n1");
  EXPECT_FALSE(n.spill);
  ASSERT_EQ(n.rows().size(), 40'000u);
  // The samples are the first row, one from within and the last, so rows that had already gone to
  // the spill are checked as well as the later ones.
  for (std::size_t i : {0u, 1'234u, 39'999u}) {
    EXPECT_EQ(n.rows()[i].displayText, "h" + std::to_string(i));
    EXPECT_EQ(n.rows()[i].lineNumber, i);
  }
  // The first number with five digits is the longest text met; later ones of the same length do
  // not replace it.
  EXPECT_EQ(n.captureMaxText.at("a.1"), "10000");
  EXPECT_FALSE(std::filesystem::exists(rows_file));
}

// A child whose pattern makes the regex engine give up on a parent row (no
// exact fallback for a word boundary on a non-ASCII line) ends the run with
// the engine's error, whether it has one pattern or several and whether the
// parent's rows are held in memory or read back from a spill.
TEST(Executor, AChildWhoseEngineGaveUpEndsTheRunWithTheError) {
  // Forty a's without a c after them make the nested repeat try a huge number of splits. The
  // engine gives up on that before it gets to the x at the end of the line, which the second
  // alternative would match.
  const std::string as(40, 'a');
  const std::string pattern = R"(\b(a+)+c|x)";
  TempDir dir;
  for (bool spilled : {false, true}) {
    for (bool multi : {false, true}) {
      for (bool wide : {false, true}) {
        SCOPED_TRACE(fmt::format("spilled={} multi={} wide={}", spilled, multi, wide));
        // The accented letter makes the line non-ASCII, and that alone decides between an error
        // and three rows. The line "none" holds no x and does not reach the child.
        auto buf = memory_log("x one\n" + std::string(wide ? "\u00E9 " : "") + as + " x\nnone\nx two\n");
        RegexTree tree;
        tree.sessionId = fmt::format("ra_gave_up_{}{}{}", spilled, multi, wide);
        // The parent has three rows, so a threshold of 1 sends them to disk and the child reads
        // them back from there.
        if (spilled) tree.spillConfig = model::SpillConfig{dir.path, 1};
        add(tree, "p", "root", "x");
        RegexNode& child = add(tree, "c", "p", multi ? "zzz" : pattern);
        // In the case with several patterns the costly one is the second, after a first pattern
        // that matches nothing.
        if (multi) child.extraPatterns = {pattern};
        auto r = run(tree, buf);
        if (wide) {
          ASSERT_FALSE(r.result);
          EXPECT_TRUE(r.result.error().starts_with("Search error: ")) << r.result.error();
          EXPECT_NE(tree.node("c")->state, NodeState::success);
        } else {
          ASSERT_TRUE(r.result) << r.result.error();
          EXPECT_EQ(rows_of_node(tree, "c").size(), 3u);
        }
      }
    }
  }
}

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which is why the caller checks that the rows are not empty.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines that make tricky records: non-ASCII text, quotes, backslashes and
// control bytes to escape, CRLF ends, empty groups, lines that do not
// match, and now and then a line longer than a page of records, across
// more lines than several pages and search pieces hold.
std::string tricky_log(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    switch (i % 7) {
      case 0: s += "k=" + id + " v=plain\n"; break;
      case 1: s += "k=żółw☃ v=\"quoted\" \\ back " + id + "\r\n"; break;
      case 2: s += std::string("k=\x01\x1f v=\ttab\x7f") + id + "\n"; break;
      case 3: s += "no match here " + id + "\n"; break;
      case 4: s += "k= v=\n"; break;
      // The long value needs i % 7 and i % 2000 to be 5 at once, which happens at 5 and then at
      // each 14,000th line after it: 5, 14005, 28005 and so on.
      case 5: s += "k=" + std::to_string(i % 13) + " v=" + (i % 2000 == 5 ? std::string(300'000, 'x') : id) + "\n"; break;
      default: s += "k=𝄞" + id + " v=" + std::string(i % 40, '"') + "\n";
    }
  }
  return s;
}

}  // namespace

// A spilled node's pages are made on every core: its files, capture maxima
// and recorded columns are those of the spill written on one thread, and
// its records those of writing each row after the other, for rows kept as
// the log's lines and for rows a template made.
TEST(Executor, ASpillWrittenOnEveryCoreIsTheSpillWrittenOnOne) {
  TempDir dir;
  const auto path = dir.write("tricky.log", tricky_log(60'000));
  struct Spilled {
    std::string rows, index;
    std::map<std::string, std::string> maxima;
    std::vector<std::vector<std::string>> column_texts;
    std::vector<std::vector<std::uint32_t>> column_codes;
  };
  // The checks inside do not stop the function, because gtest's fatal checks need a function that
  // returns nothing. A failed run therefore leaves early with empty results.
  auto spill_with = [&](std::optional<std::size_t> cap, const std::string& session, bool templated) {
    // The cap applies outside this one run too, so it is set before the log is opened and lifted
    // right after the run. Without that, the later run meant for all cores would still use one
    // thread.
    file_model::split_parts::set_thread_cap(cap);
    auto buf = open_log(path);
    RegexTree tree;
    tree.sessionId = session;
    tree.spillConfig = model::SpillConfig{dir.path / "spill", 1'000};
    add(tree, "n1", "root", "k=(\\S*) v=(.*)", templated ? "[$2] $1" : "");
    auto r = run(tree, buf, "root", 0, path);
    file_model::split_parts::set_thread_cap(std::nullopt);
    Spilled out;
    EXPECT_TRUE(r.result) << r.result.error();
    const auto& n = *tree.node("n1");
    EXPECT_TRUE(n.spill);
    if (!r.result || !n.spill) return out;
    EXPECT_TRUE(r.result->warnings.empty());
    out.rows = file_bytes(n.spill->rows_file);
    out.index = file_bytes(n.spill->index_file);
    out.maxima = n.captureMaxText;
    for (const char* ref : {"$0", "$1", "$2"}) {
      const auto recorded = regex_analysis::tables::held_spilled_text_column(*n.spill, ref);
      EXPECT_TRUE(recorded) << ref;
      if (!recorded) continue;
      out.column_texts.push_back(recorded->texts);
      out.column_codes.push_back(recorded->codes);
    }
    return out;
  };
  for (bool templated : {false, true}) {
    SCOPED_TRACE(templated ? "template" : "lines");
    // Each spill has its own session id, so the second does not overwrite the files of the first
    // and their bytes can be compared.
    const Spilled one = spill_with(1, templated ? "ra_t1" : "ra_l1", templated);
    const Spilled all = spill_with(std::nullopt, templated ? "ra_tn" : "ra_ln", templated);
    ASSERT_FALSE(one.rows.empty());
    EXPECT_TRUE(one.rows == all.rows);  // not printed: megabytes
    EXPECT_EQ(one.index, all.index);
    EXPECT_EQ(one.maxima, all.maxima);
    EXPECT_EQ(one.column_texts, all.column_texts);
    EXPECT_EQ(one.column_codes, all.column_codes);
    // Each record is the row's own text, one after another.
    std::string want_rows, want_index;
    // The file is read record by record, each row is parsed and written again, and the bytes must
    // come out the same. This ties the pages to plain row-by-row writing and not only to each
    // other.
    std::string_view rest = all.rows;
    std::size_t rows = 0;
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1), ++rows) {
      auto row = model::read_result_line(rest.substr(0, nl));
      ASSERT_TRUE(row) << rows;
      // Taken before the record is appended, so it is the offset at which the record starts.
      const std::uint64_t at = want_rows.size();
      // An index entry is that offset in eight bytes, lowest first: 300 becomes 2C 01 and six zero
      // bytes.
      for (int b = 0; b < 8; ++b) want_index.push_back(static_cast<char>(at >> (8 * b)));
      ASSERT_TRUE(model::write_result_line(want_rows, *row));
      want_rows.push_back('\n');
    }
    EXPECT_EQ(rows, 51'429u);  // every line but one in seven
    EXPECT_TRUE(want_rows == all.rows);
    EXPECT_EQ(want_index, all.index);
  }
}
