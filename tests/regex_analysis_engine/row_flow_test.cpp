// The row pass of a node whose rows do not depend on each other, run on all
// threads over the pieces its search hands on (top-level nodes) or over the
// rows its search found (children): every node ends with the rows, maxima,
// states, totals, action counts and progress lines of the same run on one
// thread, and a cancel keeps a prefix of passed rows (on one thread, the
// rest as they came).
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "tree_run.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_reader.hpp"

using namespace regex_analysis;
using engine_test::numbered_log;
using engine_test::TempDir;
using engine_test::add;
using engine_test::rows_of;
using engine_test::Ran;
using engine::Rows;
using model::RegexNode;
using model::RegexTree;

namespace {

model::MappingAction action(model::ActionType type, std::uint32_t group, const std::string& text = "") {
  model::MappingAction a;
  a.id = fmt::format("act_{}_{}", static_cast<int>(type), group);
  a.captureGroup = group;
  a.actionType = type;
  if (!text.empty()) a.params.text = text;
  return a;
}

// Lines "hit N" and "line N"; the nodes' rows pass through templates,
// actions on groups and on the whole line, a colour, extra templates and
// context lines, and a child rewrites its parent's rewritten rows.
void flow_tree(RegexTree& t, model::SearchType type) {
  auto& tagged = add(t, "tagged", "root", "^(\\w+) (\\d+)$", type, "$2 $1");
  auto colour = action(model::ActionType::foregroundColor, 1);
  colour.params.color = "#0f0";
  tagged.mappingActions = {action(model::ActionType::prefix, 1, "X-"), action(model::ActionType::toUpper, 1), colour};
  add(t, "child", "tagged", "^(\\d*7) X-(\\w+)$", model::SearchType::pcre2, "<$2 $1>").mappingActions = {
      action(model::ActionType::postfix, 0, "!")};
  add(t, "extra", "root", "^hit (\\d*[05])$", type, "a:$1").extraReplacements = {"b:$1"};
  auto& around = add(t, "around", "root", "hit (\\d*33)$", type, "[$1]");
  around.context = model::NodeContext{"", 1, 1, false};
  around.mappingActions = {action(model::ActionType::prefix, 1, "#")};
  add(t, "spliced", "root", "^hit (\\d+)$", type).mappingActions = {action(model::ActionType::postfix, 1, "~")};
}

constexpr const char* kNodes[] = {"tagged", "child", "extra", "around", "spliced"};

}  // namespace

TEST(RowFlow, ThePassOnThreadsGivesWhatOneThreadGives) {
  TempDir dir;
  const std::string log = numbered_log(51'000, [](std::size_t i) { return i % 3 != 1; });
  auto file = engine_test::open_log(dir.write("flow.log", log));
  for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep}) {
    for (bool spill : {false, true}) {
      auto run_with = [&](std::size_t threads, RegexTree& tree) {
        engine_test::SplitLimits limits(threads, 4093);
        tree.sessionId = fmt::format("flow{}{}{}", static_cast<int>(type), spill, threads);
        if (spill) tree.spillConfig = model::SpillConfig{dir.path, 20'001};
        flow_tree(tree, type);
        return engine_test::run(tree, file, 0);
      };
      RegexTree one_tree, many_tree;
      const Ran one = run_with(1, one_tree);
      const Ran many = run_with(8, many_tree);
      const std::string what = fmt::format("type {} spill {}", static_cast<int>(type), spill);
      ASSERT_TRUE(one.stats && many.stats) << what;
      EXPECT_EQ(one.progress, many.progress) << what;
      EXPECT_EQ(one.stats->totalResults, many.stats->totalResults) << what;
      EXPECT_EQ(one.stats->actionOps, many.stats->actionOps) << what;
      EXPECT_GT(one.stats->actionOps, 0u) << what;
      EXPECT_EQ(one.stats->warnings, many.stats->warnings) << what;
      for (const char* id : kNodes) {
        const Rows want = rows_of(one_tree, id);
        ASSERT_FALSE(want.empty()) << what << " " << id;
        const Rows got = rows_of(many_tree, id);
        ASSERT_EQ(got.size(), want.size()) << what << " " << id;
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << what << " " << id << " row " << i;
        EXPECT_EQ(many_tree.node(id)->captureMaxText, one_tree.node(id)->captureMaxText) << what << " " << id;
        EXPECT_EQ(many_tree.node(id)->state, one_tree.node(id)->state) << what << " " << id;
        EXPECT_EQ(static_cast<bool>(many_tree.node(id)->spill), static_cast<bool>(one_tree.node(id)->spill));
      }
      const Rows tagged = rows_of(many_tree, "tagged");
      EXPECT_EQ(tagged[0].displayText, "0 X-HIT") << what;
      if (spill) { EXPECT_TRUE(many_tree.node("tagged")->spill) << what; }
    }
  }
}

// A cancel on a progress line of the pass, in a top-level node (fed piece by
// piece) and in a child (fed all its rows at once): the node keeps a prefix
// of the rows of the whole run, then rows as they came, and stops the run.
// On threads the rows are made where they are found, so every row kept is
// passed.
TEST(RowFlow, ACancelKeepsPassedRowsThenRowsAsTheyCame) {
  TempDir dir;
  const std::string log = numbered_log(60'000, [](std::size_t i) { return i % 3 != 1; });
  auto file = engine_test::open_log(dir.write("cancel.log", log));
  struct Case {
    const char* name;
    const char* node;
    void (*build)(RegexTree&);
  };
  const Case cases[] = {
      {"top-level", "n",
       [](RegexTree& t) { add(t, "n", "root", "^hit (\\d+)$", model::SearchType::pcre2, "h$1"); }},
      {"child", "c",
       [](RegexTree& t) {
         add(t, "n", "root", "^hit (\\d+)$", model::SearchType::pcre2);
         add(t, "c", "n", "^hit (\\d+)$", model::SearchType::pcre2, "c$1");
       }},
  };
  for (const Case& c : cases) {
    RegexTree whole;
    c.build(whole);
    ASSERT_TRUE(engine_test::run(whole, file, 0).stats);
    const Rows all = rows_of(whole, c.node);
    ASSERT_EQ(all.size(), 40'000u);
    for (std::size_t threads : {1u, 8u}) {
      const std::string what = fmt::format("{}, {} threads", c.name, threads);
      engine_test::SplitLimits limits(threads, 4093);
      RegexTree t;
      c.build(t);
      auto r = engine_test::run(t, file, 0, [](const std::string& s) { return s.starts_with("Applying actions... 20000/"); });
      ASSERT_TRUE(r.stats) << what;
      EXPECT_TRUE(r.stats->cancelled) << what;
      EXPECT_EQ(t.node(c.node)->state, model::NodeState::error) << what;
      const Rows kept = rows_of(t, c.node);
      ASSERT_LE(kept.size(), all.size()) << what;
      std::size_t done = 0;
      while (done < kept.size() && kept[done] == all[done]) ++done;
      EXPECT_GE(done, 20'000u) << what;
      EXPECT_LT(done, all.size()) << what;
      if (threads > 1) { EXPECT_EQ(done, kept.size()) << what; }
      for (std::size_t i = done; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].lineNumber, all[i].lineNumber) << what << " row " << i;
        ASSERT_EQ(kept[i].displayText, "hit " + std::to_string(kept[i].lineNumber)) << what << " row " << i;
        ASSERT_EQ(kept[i].originalText, kept[i].displayText) << what << " row " << i;
      }
    }
  }
}
