// Layering of top-level branches by the globals they assign and read.
#include <gtest/gtest.h>

#include "regex_analysis/engine/branch_plan.hpp"

using namespace regex_analysis::engine;
using regex_analysis::expressions::VarMap;

namespace {
// Gives the nested braces a type to convert to. The first set of a BranchIo holds what the branch
// reads, the second what it writes.
std::map<std::string, BranchIo> io(std::initializer_list<std::pair<const std::string, BranchIo>> l) { return l; }
}  // namespace

// A writes x, B reads x and writes y, C reads y. The branches are passed in the opposite order, so
// the layers can only come from the reads and writes.
TEST(BranchPlan, DependencyOrderWhateverTheChildOrder) {
  auto plan = io({{"C", {{"%g:y%"}, {}}}, {"B", {{"%g:x%"}, {"%g:y%"}}}, {"A", {{}, {"%g:x%"}}}});
  auto layers = plan_branch_layers({"C", "B", "A"}, plan, {});
  ASSERT_TRUE(layers) << layers.error();
  EXPECT_EQ(*layers, (Layers{{"A"}, {"B"}, {"C"}}));
}

// Two writers are refused whatever the defaults say, and the message names them in the order of
// the branch list: passing n2 before n1 swaps the names. With a cycle the whole plan fails, even
// when another branch could have run first.
TEST(BranchPlan, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> branches;
    std::map<std::string, BranchIo> io;
    VarMap defaults;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"two writers", {"n1", "n2"}, io({{"n1", {{}, {"%g:total%"}}}, {"n2", {{}, {"%g:total%"}}}}), {},
       "Invalid global variable configuration: '%g:total%' is assigned by both 'n1' and 'n2'"},
      {"two writers even with default", {"n2", "n1"}, io({{"n1", {{}, {"%g:t%"}}}, {"n2", {{}, {"%g:t%"}}}}),
       {{"%g:t%", "0"}}, "Invalid global variable configuration: '%g:t%' is assigned by both 'n2' and 'n1'"},
      {"unassigned read", {"n1"}, io({{"n1", {{"%g:q%"}, {}}}}), {},
       "Global variable '%g:q%' is read but never assigned and has no user default"},
      {"cycle", {"a", "b"}, io({{"a", {{"%g:y%"}, {"%g:x%"}}}, {"b", {{"%g:x%"}, {"%g:y%"}}}}), {},
       "Cyclic global-variable dependencies detected between top-level branches"},
      {"cycle behind a free branch", {"f", "a", "b"},
       io({{"f", {}}, {"a", {{"%g:y%"}, {"%g:x%"}}}, {"b", {{"%g:x%"}, {"%g:y%"}}}}), {},
       "Cyclic global-variable dependencies detected between top-level branches"},
  };
  for (const auto& c : cases) {
    auto r = plan_branch_layers(c.branches, c.io, c.defaults);
    // Reading the error of a result that holds a value is undefined, so an unexpected success has
    // to stop the test here.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

// A branch does not wait for itself, and the default for d frees node_10 from waiting for w, so
// all three share a layer. Within it the ids are in text order, node_10 before node_2, although
// they were passed the other way round.
TEST(BranchPlan, EdgeCasesThatAddNoOrdering) {
  // Reading and writing the same global, and a read covered by a user default.
  auto plan = io({{"node_2", {{"%g:s%"}, {"%g:s%"}}}, {"node_10", {{"%g:d%"}, {}}}, {"w", {{}, {"%g:d%"}}}});
  auto layers = plan_branch_layers({"node_2", "node_10", "w"}, plan, {{"%g:d%", "5"}});
  ASSERT_TRUE(layers) << layers.error();
  EXPECT_EQ(*layers, (Layers{{"node_10", "node_2", "w"}}));
}

// r needs two globals from w but waits for it once. Were the pair counted twice and released once,
// r would never become free and the plan would look cyclic.
TEST(BranchPlan, SharedGlobalsBetweenTwoBranchesCountOnce) {
  auto plan = io({{"r", {{"%g:a%", "%g:b%"}, {}}}, {"w", {{}, {"%g:a%", "%g:b%"}}}, {"x", {{"%g:a%"}, {}}}});
  auto layers = plan_branch_layers({"r", "w", "x"}, plan, {});
  ASSERT_TRUE(layers) << layers.error();
  EXPECT_EQ(*layers, (Layers{{"w"}, {"r", "x"}}));
}

// An empty branch list is a success without layers, not an error, so a tree with nothing to run
// can still go through the planner.
TEST(BranchPlan, NoBranchesNoLayers) {
  auto layers = plan_branch_layers({}, {}, {});
  ASSERT_TRUE(layers) << layers.error();
  EXPECT_TRUE(layers->empty());
}
