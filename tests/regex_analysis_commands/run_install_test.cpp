// Putting a run's outputs into a tree that changed while the run went on:
// removed and disabled nodes, variables, and the spill sets left over.
#include <gtest/gtest.h>

#include "regex_analysis/commands/run_install.hpp"

namespace {

namespace m = regex_analysis::model;
using regex_analysis::commands::install_run_outputs;

std::vector<m::ResultLine> rows(int n) {
  std::vector<m::ResultLine> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)].displayText = "r" + std::to_string(i);
  return out;
}

regex_analysis::model::DiskResults spill(const std::string& name) {
  regex_analysis::model::DiskResults d;
  d.rows_file = "/nowhere/" + name;
  d.index_file = "/nowhere/" + name + ".idx";
  d.total_rows = 3;
  return d;
}

TEST(RunInstall, OutputsGoOnlyToNodesThatStillTakeThem) {
  m::RegexTree live;
  for (const char* p : {"a", "b", "c", "d"}) ASSERT_TRUE(live.add_node("root", p, "", m::SearchType::pcre2));
  live.node("node_1")->spill = spill("old1");
  live.variables.set_user("%g:u%", "0");
  live.variables.set_user("%g:w%", "0");
  live.variables.set("%g:prev%", "x");
  const m::RegexTree baseline = live.full_clone();
  m::RegexTree copy = baseline.full_clone();
  // The run: node_1 spilled anew, node_2 and node_3 kept rows, node_4 untouched.
  copy.node("node_1")->spill = spill("new1");
  copy.node("node_1")->clear_rows();
  copy.node("node_1")->state = m::NodeState::success;
  copy.node("node_2")->set_rows(rows(2));
  copy.node("node_2")->state = m::NodeState::success;
  copy.node("node_3")->set_rows(rows(1));
  copy.node("node_3")->spill = spill("new3");
  copy.node("node_3")->state = m::NodeState::success;
  copy.variables.clear();
  copy.variables.set("%g:u%", "9");
  copy.variables.set("%g:w%", "9");
  copy.variables.set("%g:ran%", "r");
  // Meanwhile: node_2 disabled, node_3 deleted, node_4 edited, w changed.
  ASSERT_TRUE(live.set_node_enabled("node_2", false));
  ASSERT_TRUE(live.delete_node("node_3"));
  live.node("node_4")->summary = "edited";
  live.variables.set_user("%g:w%", "mine");

  const auto report = install_run_outputs(live, baseline, copy);
  ASSERT_EQ(report.superseded.size(), 1u);
  EXPECT_EQ(report.superseded[0].rows_file, "/nowhere/old1");
  ASSERT_EQ(report.unused.size(), 1u);
  EXPECT_EQ(report.unused[0].rows_file, "/nowhere/new3");
  EXPECT_EQ(live.node("node_1")->spill->rows_file, "/nowhere/new1");
  // A user variable changed during the run: what it produced reads as stale.
  EXPECT_EQ(live.node("node_1")->state, m::NodeState::stale);
  EXPECT_TRUE(live.node("node_2")->rows().empty());
  EXPECT_EQ(live.node("node_2")->state, m::NodeState::idle);
  EXPECT_EQ(live.node("node_4")->summary, "edited");
  EXPECT_EQ(live.node("node_3"), nullptr);
  std::vector<std::string> vars;
  for (const auto& v : live.variables.get_all())
    vars.push_back(v.name + "=" + v.value + (v.kind == m::VarKind::user ? " user" : " mapping"));
  EXPECT_EQ(vars, (std::vector<std::string>{"%g:ran%=r mapping", "%g:u%=9 user", "%g:w%=mine user"}));
}

}  // namespace

// The installed handle keeps what was derived from its rows during the run
// (the columns recorded while they were written).
TEST(RunInstall, AHandleKeepsWhatWasDerivedFromItsRows) {
  m::RegexTree live;
  ASSERT_TRUE(live.add_node("root", "a", "", m::SearchType::pcre2));
  const m::RegexTree baseline = live.full_clone();
  m::RegexTree copy = baseline.full_clone();
  copy.node("node_1")->spill = spill("new1");
  copy.node("node_1")->state = m::NodeState::success;
  const auto value = std::make_shared<const int>(7);
  copy.node("node_1")->spill->derived.put("columns", value);
  install_run_outputs(live, baseline, copy);
  ASSERT_TRUE(live.node("node_1")->spill);
  EXPECT_EQ(live.node("node_1")->spill->derived.find("columns"), value);
}
