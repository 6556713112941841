// Folding a worker's output back into the run: which node fields are taken,
// what happens to ids outside the branch, statistics and globals.
#include "parallel_fixture.hpp"
#include "regex_analysis/engine/branch_merge.hpp"

using namespace parallel_test;
using engine::BranchRunOutput;
using expressions::VarMap;

namespace {

ResultLine row(std::uint64_t line, std::string text) {
  ResultLine r;
  r.lineNumber = line;
  r.displayText = std::move(text);
  return r;
}

model::DiskResults handle(const std::string& name) {
  model::DiskResults d;
  d.rows_file = name + ".jsonl";
  d.index_file = name + ".idx";
  d.total_rows = 7;
  return d;
}

// root -> b -> c, root -> other; every node of the run's tree with old rows.
RegexTree run_tree() {
  RegexTree t;
  add(t, "b", "root", "x");
  add(t, "c", "b", "y");
  add(t, "other", "root", "z");
  for (const char* id : {"b", "c", "other"}) {
    t.node(id)->set_rows({row(1, std::string("old ") + id)});
    t.node(id)->captureMaxText = {{"1", "old"}};
    t.node(id)->state = NodeState::success;
  }
  t.node("c")->spill = handle("old-c");
  return t;
}

}  // namespace

TEST(BranchMerge, TakesRowsStateMaximaAndHandlesOfTheBranchOnly) {
  RegexTree tree = run_tree();
  const auto version_b = tree.node("b")->resultsVersion;
  const auto version_c = tree.node("c")->resultsVersion;

  RegexTree worker = tree.lean_clone();
  worker.node("b")->set_rows({row(3, "new b"), row(4, "new b2")});
  worker.node("b")->captureMaxText = {{"1", "new b2"}};
  worker.node("b")->state = NodeState::error;
  worker.node("b")->spill = handle("new-b");
  worker.node("c")->state = NodeState::noResults;  // ran again, kept in memory
  worker.node("c")->spill.reset();
  worker.node("c")->summary = "edited in the worker";
  worker.node("other")->set_rows({row(9, "not this branch")});
  worker.nodes.put("extra", RegexNode::make("extra", "c"));

  engine::RunStats stats;
  stats.regexOps = 10;
  stats.warnings = {"first"};
  stats.elapsedMs = 5;
  engine::RunStats wstats;
  wstats.regexOps = 2;
  wstats.actionOps = 3;
  wstats.totalResults = 4;
  wstats.elapsedMs = 99;
  wstats.reportsGenerated = 1;
  wstats.warnings = {"second", "third"};
  VarMap globals{{"%g:a%", "1"}, {"%g:keep%", "k"}};
  VarMap assigned{{"%g:a%", "1"}};
  engine::merge_branch_output(tree, BranchRunOutput{"b", std::move(worker), wstats, {{"%g:a%", "2"}, {"%g:n%", "x"}}},
                                stats, globals, assigned);

  const RegexNode& b = *tree.node("b");
  EXPECT_EQ(texts_of(b.rows()), (std::vector<std::string>{"new b", "new b2"}));
  EXPECT_EQ(b.resultsVersion, version_b + 1);
  EXPECT_EQ(b.captureMaxText, (std::map<std::string, std::string>{{"1", "new b2"}}));
  EXPECT_EQ(b.state, NodeState::error);
  ASSERT_TRUE(b.spill);
  EXPECT_EQ(b.spill->rows_file, "new-b.jsonl");
  // c: the worker's empty rows and state; its old disk handle is gone; other
  // fields stay the run's.
  const RegexNode& c = *tree.node("c");
  EXPECT_TRUE(c.rows().empty());
  EXPECT_EQ(c.resultsVersion, version_c + 1);
  EXPECT_TRUE(c.captureMaxText.empty());
  EXPECT_EQ(c.state, NodeState::noResults);
  EXPECT_FALSE(c.spill);
  EXPECT_EQ(c.summary, "");
  // Outside the branch nothing changes, and no node is added.
  EXPECT_EQ(texts_of(tree.node("other")->rows()), (std::vector<std::string>{"old other"}));
  EXPECT_EQ(tree.node("extra"), nullptr);

  EXPECT_EQ(stats.regexOps, 12u);
  EXPECT_EQ(stats.actionOps, 3u);
  EXPECT_EQ(stats.totalResults, 4u);
  EXPECT_EQ(stats.elapsedMs, 5u);
  EXPECT_EQ(stats.reportsGenerated, 0u);
  EXPECT_FALSE(stats.cancelled);
  EXPECT_EQ(stats.warnings, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(globals, (VarMap{{"%g:a%", "2"}, {"%g:keep%", "k"}, {"%g:n%", "x"}}));
  EXPECT_EQ(assigned, (VarMap{{"%g:a%", "2"}, {"%g:n%", "x"}}));
}

TEST(BranchMerge, CancelledOutputsMarkTheRunAndLaterMergesWin) {
  RegexTree tree = run_tree();
  engine::RunStats stats;
  VarMap globals, assigned;
  engine::RunStats cancelled;
  cancelled.cancelled = true;
  engine::merge_branch_output(tree, BranchRunOutput{"b", tree.lean_clone(), cancelled, {{"%g:t%", "first"}}}, stats,
                                globals, assigned);
  engine::merge_branch_output(tree, BranchRunOutput{"other", tree.lean_clone(), {}, {{"%g:t%", "second"}}}, stats,
                                globals, assigned);
  EXPECT_TRUE(stats.cancelled);
  EXPECT_EQ(globals.at("%g:t%"), "second");
  EXPECT_EQ(assigned.at("%g:t%"), "second");
  // A branch id that the run's tree does not know merges no node.
  std::vector<std::uint64_t> versions;
  for (const auto& [id, n] : tree.nodes) versions.push_back(n.resultsVersion);
  engine::merge_branch_output(tree, BranchRunOutput{"gone", tree.lean_clone(), {}, {}}, stats, globals, assigned);
  std::vector<std::uint64_t> after;
  for (const auto& [id, n] : tree.nodes) after.push_back(n.resultsVersion);
  EXPECT_EQ(after, versions);
}

// What was derived from a branch's spilled rows (the columns recorded while
// they were written) goes with the handle into the run's tree.
TEST(BranchMerge, TheHandleKeepsWhatWasDerivedFromItsRows) {
  RegexTree tree = run_tree();
  RegexTree worker = tree.lean_clone();
  worker.node("b")->spill = handle("new-b");
  const auto value = std::make_shared<const int>(7);
  worker.node("b")->spill->derived.put("columns", value);
  engine::RunStats stats;
  VarMap globals, assigned;
  engine::merge_branch_output(tree, BranchRunOutput{"b", std::move(worker), {}, {}}, stats, globals, assigned);
  ASSERT_TRUE(tree.node("b")->spill);
  EXPECT_EQ(tree.node("b")->spill->derived.find("columns"), value);
}
