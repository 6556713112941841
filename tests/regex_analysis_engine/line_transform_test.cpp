// The line transformation: templates, the base composition of copies and
// split parts, colours that follow their capture, the rewritten captures and
// keys.
#include <gtest/gtest.h>

#include "regex_analysis/engine/line_transform.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis::executor;
using namespace engine_test;
using regex_analysis::expressions::RunVars;
using regex_analysis::expressions::VarMap;
using regex_analysis::model::ActionType;
using regex_analysis::model::MappingAction;

namespace {

CancelFlag not_cancelled{false};

MappingAction action(ActionType t, std::string key) {
  MappingAction a;
  a.id = "a";
  a.actionType = t;
  a.captureRef = std::move(key);
  return a;
}

struct Pass {
  Rows rows;
  std::vector<std::string> progress;
  bool cancelled = false;
};

Pass transform(const std::string& pattern, const std::vector<std::string>& lines, const std::string& tmpl,
               const std::vector<MappingAction>& actions, VarMap globals = {},
               const CancelFlag& cancel = not_cancelled) {
  Pass p;
  Rows input;
  for (std::size_t i = 0; i < lines.size(); ++i) input.push_back(row(i, lines[i]));
  RunStats stats;
  auto searched = search_results(pattern, input, stats, not_cancelled, [](std::string) {}, 0);
  p.rows = std::move(searched->rows);
  RunVars vars;
  vars.globals = std::move(globals);
  const MacroMap no_macros;
  p.cancelled = apply_actions_then_replace(p.rows, {pattern, tmpl, actions, no_macros}, vars, stats, cancel,
                                           [&](std::string s) { p.progress.push_back(std::move(s)); });
  return p;
}

}  // namespace

TEST(LineTransform, DollarZeroInMathIsTheWholeRowText) {
  MappingAction math = action(ActionType::mathExpr, "1");
  math.params.text = "$0 * 2 + $1";
  MappingAction big = action(ActionType::mathExpr, "2");
  big.params.text = "$0 - 1";
  big.params.bigintMode = true;
  auto p = transform("(1)(2)", {"12"}, "", {math, big});
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].displayText, "2511");
  EXPECT_EQ(p.rows[0].captures[0], "");  // the whole match stays out of the captures
}

TEST(LineTransform, NothingToDoLeavesRowsAsTheyCame) {
  auto p = transform("(\\w+)", {"abc"}, "", {});
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].displayText, "abc");
  EXPECT_EQ(p.rows[0].captures, (std::vector<std::string>{"", "abc"}));
  EXPECT_TRUE(p.progress.empty());
}

TEST(LineTransform, TemplateFillsCapturesNamesAndVariables) {
  auto p = transform("host=(?<host>\\w+) port=(\\d+)", {"x host=db port=5432 y"}, "$host:$2 %g:env% $a.1 $9", {},
                     {{"%g:env%", "prod"}});
  ASSERT_EQ(p.rows.size(), 1u);
  const auto& r = p.rows[0];
  EXPECT_EQ(r.displayText, "db:5432 prod db $9");
  EXPECT_TRUE(r.originalText.empty());
  EXPECT_EQ(r.captures[0], "");  // the searches leave the whole match out
  EXPECT_EQ(r.scopedCaptures.at("host"), "db");
  EXPECT_EQ(r.scopedCaptures.at("a.1"), "db");
  EXPECT_EQ(r.scopedCaptures.at("a.2"), "5432");
  EXPECT_EQ(r.scopedCaptures.at("a.host"), "db");
  EXPECT_EQ(r.scopedCaptures.count("1"), 0u);
  EXPECT_EQ(p.progress, std::vector<std::string>{"Applying actions... 0/1"});
}

TEST(LineTransform, CopiesAndSplitPartsWithoutATemplate) {
  MappingAction dup2 = action(ActionType::duplicate, "1");
  dup2.params.amount = 2;
  MappingAction dup = action(ActionType::duplicate, "1");
  dup.params.amount = -5;
  MappingAction split = action(ActionType::splitCapture, "2");
  split.params.text = ",";
  MappingAction named_copy = action(ActionType::toUpper, "2.4");
  auto p = transform("id=(\\w) list=(\\S+)", {"[id=x list=a, b,,c]"}, "", {dup2, dup, split, named_copy});
  ASSERT_EQ(p.rows.size(), 1u);
  const auto& r = p.rows[0];
  // Capture 1 is followed by its three copies; capture 2 by its named copy 2.4.
  EXPECT_EQ(r.displayText, "[id=xxxx list=a,A, b,,c]");
  EXPECT_EQ(r.captures, (std::vector<std::string>{"", "xxxx", "a,A,"}));
  EXPECT_EQ(r.scopedCaptures.at("1.3"), "x");
  EXPECT_EQ(r.scopedCaptures.at("2.s1"), "a");
  EXPECT_EQ(r.scopedCaptures.at("2.s2"), "");
  EXPECT_EQ(r.scopedCaptures.count("2.s3"), 0u);
}

TEST(LineTransform, UpperCasedCopyAndColoursFollowTheCapture) {
  MappingAction dup = action(ActionType::duplicate, "1");
  MappingAction upper = action(ActionType::toUpper, "1.1");
  auto p = transform("v=(\\w+)", {"a v=x b"}, "", {dup, upper});
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].displayText, "a v=xX b");
  EXPECT_EQ(p.rows[0].captures[1], "xX");
  EXPECT_EQ(p.rows[0].scopedCaptures.at("1.1"), "X");

  MappingAction red = action(ActionType::foregroundColor, "1");
  red.params.color = "#f00";
  auto c = transform("host=(?<host>\\w+)", {"to host=db now"}, "[$1]", {red});
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].displayText, "[db]");
  ASSERT_EQ(c.rows[0].decorations.size(), 1u);
  EXPECT_EQ(c.rows[0].decorations[0].start, 1u);
  EXPECT_EQ(c.rows[0].decorations[0].end, 3u);
  EXPECT_EQ(c.rows[0].decorations[0].fgColor, "#f00");
  EXPECT_EQ(c.rows[0].captureStyles.at("1").fgColor, "#f00");
  EXPECT_EQ(c.rows[0].captureStyles.at("host").fgColor, "#f00");
}

TEST(LineTransform, WholeLineActionsResetToTheLineAsItCame) {
  MappingAction bang = action(ActionType::postfix, "0");
  bang.params.text = "!";
  MappingAction reset = action(ActionType::resetToMatch, "0");
  MappingAction mark = action(ActionType::prefix, "0");
  mark.params.text = ">";
  for (const std::string tmpl : {"[$1]", ""}) {
    auto p = transform("(\\w+)=(\\d+)", {"a=1 b"}, tmpl, {bang, reset, mark});
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].displayText, ">a=1 b") << tmpl;
    EXPECT_EQ(p.rows[0].captures[0], ">a=1 b") << tmpl;
    EXPECT_TRUE(p.rows[0].originalText.empty()) << tmpl;
  }
}

TEST(LineTransform, ACancelledPassLeavesEachRowItsOriginalText) {
  CancelFlag cancelled{true};
  MappingAction upper = action(ActionType::toUpper, "1");
  auto p = transform("(\\w+)", {"abc", "def"}, "<$1>", {upper}, {}, cancelled);
  EXPECT_TRUE(p.cancelled);
  ASSERT_EQ(p.rows.size(), 2u);
  for (const auto& r : p.rows) EXPECT_EQ(r.originalText, r.displayText);
  EXPECT_EQ(p.rows[1].displayText, "def");
}

// One pass over many rows gives each row what a pass over that row alone
// gives it: what the pass works out once, and the value map it refills row
// after row, carry nothing from one row to the next. (A pass over one row
// builds its map and writes its keys back the long way.)
TEST(LineTransform, RowsTogetherMatchRowsOneByOne) {
  MappingAction dup = action(ActionType::duplicate, "2");
  dup.params.amount = 2;
  MappingAction upper_copy = action(ActionType::toUpper, "2.2");
  MappingAction red = action(ActionType::foregroundColor, "k");
  red.params.color = "#f00";
  MappingAction unit = action(ActionType::prefix, "3");
  unit.params.text = "u:";
  MappingAction bang = action(ActionType::postfix, "0");
  bang.params.text = "!";
  MappingAction split = action(ActionType::splitCapture, "3");
  split.params.text = "s";
  MappingAction named_copy = action(ActionType::toUpper, "1.1");
  struct Case {
    const char* name;
    std::string tmpl;
    std::vector<MappingAction> actions;
  };
  const std::vector<Case> cases = {
      {"template of numbers, names and aliases", "$k=$2 [$3] $a.1 $a.k $1.1", {}},
      {"copies and a changed copy, no template", "", {dup, upper_copy}},
      {"colours of a named key and an optional group", "<$1|$3>", {red, unit}},
      {"whole-line action after the template", "$2 $k", {bang, unit}},
      {"split parts make the keys differ per row", "$3.s1+$3.s2", {split}},
      {"a copy named by its key", "$1 $1.1", {named_copy}},
  };
  const std::string pattern = "(?<k>\\w+)=(\\d+)(?: unit=(\\w+))?";
  const std::vector<std::string> lines = {"a=1 unit=ms", "bb=22", "c=3 unit=sxs", "no match here", "dd=4 unit=x",
                                          "e=55"};
  const MacroMap no_macros;
  for (const auto& c : cases) {
    Rows input;
    for (std::size_t i = 0; i < lines.size(); ++i) input.push_back(row(i, lines[i]));
    RunStats stats;
    Rows together = search_results(pattern, input, stats, not_cancelled, [](std::string) {}, 0)->rows;
    Rows alone = together;
    RunVars vars;
    const NodeTransform node{pattern, c.tmpl, c.actions, no_macros};
    RowPass pass(node, vars, stats, not_cancelled);
    ASSERT_FALSE(pass.apply(together, 0, together.size(), [](std::string) {}, 0, together.size())) << c.name;
    for (auto& r : alone) {
      Rows one{r};
      RunVars own;
      ASSERT_FALSE(apply_actions_then_replace(one, node, own, stats, not_cancelled, [](std::string) {})) << c.name;
      r = one[0];
    }
    ASSERT_EQ(together.size(), 5u) << c.name;
    for (std::size_t i = 0; i < together.size(); ++i) EXPECT_EQ(together[i], alone[i]) << c.name << " row " << i;
  }
}
