// Reads and writes of action lists, variable activity and macro expansion.
#include <gtest/gtest.h>

#include "regex_analysis/engine/action_io.hpp"

using namespace regex_analysis::engine;
using regex_analysis::model::ActionMacro;
using regex_analysis::model::ActionType;
using regex_analysis::model::MappingAction;

namespace {
// Only the variable name and the text can be set; both stay absent unless given, which is
// different from being empty. All actions share one id, as nothing here looks actions up by id.
MappingAction act(ActionType t, std::optional<std::string> var = {}, std::optional<std::string> text = {}) {
  MappingAction a;
  a.id = "x";
  a.actionType = t;
  a.params.varName = std::move(var);
  a.params.text = std::move(text);
  return a;
}
struct Io {
  std::set<std::string> reads, writes, locals;
};
// Starts with empty sets on each call, so results of one action cannot leak into the next check.
Io io_of(const MappingAction& a, const MacroMap& macros = {}) {
  Io io;
  std::set<std::string> visited;
  collect_action_io(a, macros, visited, io.reads, io.writes, io.locals);
  return io;
}
}  // namespace

// A bare name is wrapped to "%g:total%" and counts as a write alone. Written with its percent
// signs, the same name is also found as a reference and counts as a read. Locals, whether assigned
// or referenced, go to their own set and stay out of the reads.
TEST(ActionIo, AssignmentsAndReads) {
  auto plain = io_of(act(ActionType::assignGlobalVar, "total"));
  EXPECT_EQ(plain.writes, std::set<std::string>{"%g:total%"});
  EXPECT_TRUE(plain.reads.empty());
  auto percent = io_of(act(ActionType::assignGlobalVar, "%g:total%"));
  EXPECT_EQ(percent.writes, std::set<std::string>{"%g:total%"});
  EXPECT_EQ(percent.reads, std::set<std::string>{"%g:total%"});
  auto local = io_of(act(ActionType::assignLocalVar, "n", "%g:a% %l:b%"));
  EXPECT_EQ(local.locals, (std::set<std::string>{"%l:b%", "%l:n%"}));
  EXPECT_EQ(local.reads, std::set<std::string>{"%g:a%"});

  // The assignment sits in the branch for a false condition, so both outcomes of a conditional
  // have to be walked, whichever a row will take.
  MappingAction cond = act(ActionType::conditional);
  cond.params.falseActions = std::vector{act(ActionType::assignGlobalVar, "y")};
  EXPECT_EQ(io_of(cond).writes, std::set<std::string>{"%g:y%"});
}

// The macro calls itself under the padded name " loop ". The name is trimmed before the lookup,
// and the visited set ends the recursion, after which the assignment to z is still collected.
TEST(ActionIo, MacrosAreFollowedOncePerPath) {
  MacroMap macros;
  macros["loop"] = ActionMacro{"loop", {act(ActionType::macro, {}, " loop "), act(ActionType::assignGlobalVar, "z")}};
  macros["empty"] = ActionMacro{"empty", {}};
  EXPECT_EQ(io_of(act(ActionType::macro, {}, "loop"), macros).writes, std::set<std::string>{"%g:z%"});

  std::set<std::string> visited;
  // A macro that cannot be found counts as having variable activity, the cautious answer, whereas
  // a known macro without actions has none.
  EXPECT_TRUE(action_has_var_activity(act(ActionType::macro, {}, "missing"), macros, visited));
  EXPECT_FALSE(action_has_var_activity(act(ActionType::macro, {}, "empty"), macros, visited));
  EXPECT_TRUE(action_has_var_activity(act(ActionType::macro, {}, "loop"), macros, visited));
  // Names are taken out of the set again once a path is done, which is why one set can serve
  // several calls in a row.
  EXPECT_TRUE(visited.empty());
  // Percent signs alone make no reference: "%x%" lacks the g: or l: scope.
  EXPECT_FALSE(action_has_var_activity(act(ActionType::prefix, {}, "%x% 100%"), macros, visited));
  EXPECT_TRUE(action_has_var_activity(act(ActionType::prefix, {}, "%l:x%"), macros, visited));
}

// The four entries become five because only the exact name "m" is replaced, by its two actions. A
// padded or unknown name stays in the list as it is.
TEST(ActionIo, ExpandMacroActionsOneLevel) {
  MacroMap macros;
  macros["m"] = ActionMacro{"m", {act(ActionType::toUpper), act(ActionType::macro, {}, "m")}};
  std::vector<MappingAction> list = {act(ActionType::prefix), act(ActionType::macro, {}, "m"),
                                     act(ActionType::macro, {}, " m"), act(ActionType::macro, {}, "none")};
  auto out = expand_macro_actions(list, macros);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1].actionType, ActionType::toUpper);
  EXPECT_EQ(out[2].actionType, ActionType::macro);  // nested, left for the sequence
  EXPECT_EQ(out[3].params.text, " m");                // no trimming here
  EXPECT_EQ(out[4].params.text, "none");
}
