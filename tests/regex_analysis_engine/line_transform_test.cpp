// The line transformation: templates, the base composition of copies and
// split parts, colours that follow their capture, the rewritten captures and
// keys.
#include <gtest/gtest.h>

#include "file_model/split_parts.hpp"
#include "regex_analysis/engine/line_transform.hpp"
#include "regex_analysis/engine/parent_search.hpp"
#include "regex_analysis/expressions/big_budget.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis::engine;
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
  auto searched = search_results(pattern, input, {stats, not_cancelled, [](std::string) {}, 0});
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
    Rows together = search_results(pattern, input, {stats, not_cancelled, [](std::string) {}, 0})->rows;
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

namespace {

// Rows of "k=N unit=U" lines and some that do not match, `count` of them
// searched with the pattern the pass tests use.
const std::string kPattern = "(?<k>\\w+)=(\\d+)(?: unit=(\\w+))?";

Rows searched_rows(std::size_t count) {
  Rows input;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = i % 5 == 3 ? "no match " + std::to_string(i)
                                  : "k" + std::to_string(i % 11) + "=" + std::to_string(i % 97) +
                                        (i % 3 ? " unit=u" + std::to_string(i % 4) + "s" + std::to_string(i % 2) : "");
    input.push_back(row(i, line));
  }
  RunStats stats;
  return search_results(kPattern, input, {stats, not_cancelled, [](std::string) {}, 0})->rows;
}

// The thread setting of the process for one scope.
struct ThreadCap {
  explicit ThreadCap(std::size_t n) { file_model::split_parts::set_thread_cap(n); }
  ~ThreadCap() { file_model::split_parts::set_thread_cap(std::nullopt); }
};

}  // namespace

// A node whose rows are independent runs them on several threads; each row
// ends as one thread in row order leaves it, with the same count of actions
// run. The cases read other keys by name, number and alias from inside
// nested conditionals and math, which is where a slot read wrongly shows.
TEST(LineTransform, RowsOnThreadsMatchRowsInOrder) {
  MappingAction dup = action(ActionType::duplicate, "2");
  dup.params.amount = 2;
  MappingAction upper_copy = action(ActionType::toUpper, "2.2");
  MappingAction red = action(ActionType::foregroundColor, "k");
  red.params.color = "#f00";
  MappingAction bang = action(ActionType::postfix, "0");
  bang.params.text = "!";
  MappingAction split = action(ActionType::splitCapture, "3");
  split.params.text = "s";
  // "big" when the number is above 50, else its unit or the key's name.
  MappingAction pick_unit = action(ActionType::compareSelect, "3");
  pick_unit.params.lhsCaptureRef = "a.3";
  pick_unit.params.conditionValueSource = "capture";
  pick_unit.params.rhsCaptureRef = "3";
  pick_unit.params.conditionOperator = "==";
  pick_unit.params.find = "same";
  pick_unit.params.replaceWith = "moved";
  MappingAction times = action(ActionType::mathExpr, "2");
  times.params.text = "$2 * 3 + $a.2";
  MappingAction name_of = action(ActionType::compareSelect, "2");
  name_of.params.lhsCaptureRef = "k";
  name_of.params.conditionValue = "k7";
  name_of.params.find = "seven";
  name_of.params.replaceWith = "";
  MappingAction inner = action(ActionType::conditional, "2");
  inner.params.conditionMode = "numeric";
  inner.params.conditionOperator = ">";
  inner.params.conditionValue = "50";
  inner.params.trueActions = std::vector<MappingAction>{times};
  inner.params.conditionElseEnabled = true;
  inner.params.falseActions = std::vector<MappingAction>{name_of};
  MappingAction outer = action(ActionType::conditional, "2");
  outer.params.conditionMode = "regex";
  outer.params.conditionValue = "^[0-9]+$";
  outer.params.trueActions = std::vector<MappingAction>{inner};
  struct Case {
    const char* name;
    std::string tmpl;
    std::vector<MappingAction> actions;
  };
  const std::vector<Case> cases = {
      {"template of numbers, names and aliases", "$k=$2 [$3] $a.1 $a.k $1.1", {}},
      {"copies and a changed copy, no template", "", {dup, upper_copy}},
      {"colours of a named key, whole-line action", "<$1|$3>", {red, bang}},
      {"split parts make the keys differ per row", "$3.s1+$3.s2", {split}},
      {"nested conditionals read keys by name, number and alias", "$k $2 $3", {outer, pick_unit}},
  };
  const MacroMap no_macros;
  const Rows rows = searched_rows(9000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeTransform node{kPattern, c.tmpl, c.actions, no_macros};
    auto run = [&](std::size_t threads, RunStats& stats) {
      ThreadCap cap(threads);
      Rows out = rows;
      RunVars vars;
      RowPass pass(node, vars, stats, not_cancelled);
      EXPECT_FALSE(pass.apply(out, 0, out.size(), [](std::string) {}, 0, out.size()));
      return out;
    };
    RunStats one_stats, many_stats;
    const Rows one = run(1, one_stats);
    const Rows many = run(8, many_stats);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << "row " << i;
    EXPECT_EQ(one_stats.actionOps, many_stats.actionOps);
    EXPECT_NE(one.front().displayText, rows.front().displayText);
  }
}

// Rows made on a search's thread are handed on one by one as the pass
// leaves them, and the scoped entries of each row handed back serve the
// next rows: every row still ends as the pass in order leaves it, a row
// that came with scoped captures of its own (a named group) included, and
// whatever keys the row before it held.
TEST(LineTransform, RowsHandedOnOneByOneMatchRowsInOrder) {
  MappingAction upper = action(ActionType::toUpper, "2");
  MappingAction tag = action(ActionType::prefix, "1");
  tag.params.text = "T-";
  const MacroMap no_macros;
  struct Case {
    const char* name;
    std::string pattern;
    std::string tmpl;
    std::vector<MappingAction> actions;
  };
  const std::vector<Case> cases = {
      {"numbered groups, a template and actions", "(\\w+)=(\\d+)(?: unit=(\\w+))?", "$3 $2 $1", {upper, tag}},
      {"a named group: rows come with scoped captures", kPattern, "$k/$2", {tag}},
      {"no group taking part in some rows", "(\\w+)=(\\d+)(?: unit=(\\w+))?", "[$3]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows input;
    for (std::size_t i = 0; i < 3000; ++i)
      input.push_back(row(i, "k" + std::to_string(i % 7) + "=" + std::to_string(i % 89) +
                                 (i % 3 ? " unit=u" + std::to_string(i % 4) : "")));
    RunStats search_stats;
    const Rows rows = search_results(c.pattern, input, {search_stats, not_cancelled, [](std::string) {}, 0})->rows;
    const NodeTransform node{c.pattern, c.tmpl, c.actions, no_macros};
    RunVars vars;
    RunStats in_order_stats, handed_stats;
    Rows in_order = rows;
    {
      ThreadCap cap(1);
      RowPass pass(node, vars, in_order_stats, not_cancelled);
      ASSERT_FALSE(pass.apply(in_order, 0, in_order.size(), [](std::string) {}, 0, in_order.size()));
    }
    RowPass pass(node, vars, handed_stats, not_cancelled);
    pass.start_threads(2);
    Rows handed;
    std::size_t next = 0;
    // Two pieces on one thread, so that the second starts with the entries
    // the first handed back.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, rows.size() / 2}, {rows.size() / 2, rows.size()}}) {
      Rows piece(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
      EXPECT_FALSE(pass.apply_on(1, piece, [&](std::size_t i) {
        EXPECT_EQ(i, next - from) << "rows are handed on in order";
        ++next;
        handed.push_back(piece[i]);
        pass.recycle(1, piece[i]);
      }));
    }
    pass.end_threads();
    ASSERT_EQ(handed.size(), in_order.size());
    for (std::size_t i = 0; i < handed.size(); ++i) ASSERT_EQ(handed[i], in_order[i]) << "row " << i;
    EXPECT_FALSE(in_order.front().scopedCaptures.empty());
    EXPECT_EQ(in_order_stats.actionOps, handed_stats.actionOps);
  }
}

// Actions that carry a value from row to row (running aggregates, wherever
// they sit) or that templates read back through variables keep the rows in
// order, however many threads the process may use.
TEST(LineTransform, RowsThatDependOnEarlierRowsStayInOrder) {
  MappingAction sum = action(ActionType::runningSum, "2");
  MappingAction in_branch = action(ActionType::conditional, "2");
  in_branch.params.conditionValue = "never";
  in_branch.params.conditionOperator = "!=";
  in_branch.params.trueActions = std::vector<MappingAction>{sum};
  MappingAction by_macro = action(ActionType::macro, "2");
  by_macro.params.text = "total";
  MappingAction keep = action(ActionType::assignGlobalVar, "2");
  keep.params.varName = "last";
  MacroMap macros;
  macros["total"].actions = {sum};
  struct Case {
    const char* name;
    std::string tmpl;
    std::vector<MappingAction> actions;
    bool running_sum;  // else: the template shows the row's own number
  };
  const std::vector<Case> cases = {
      {"a running sum", "$2", {sum}, true},
      {"a running sum in a conditional", "$2", {in_branch}, true},
      {"a running sum in a macro", "$2", {by_macro}, true},
      {"a variable the template reads back", "%g:last%", {keep}, false},
  };
  const Rows rows = searched_rows(9000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadCap cap(8);
    Rows out = rows;
    RunVars vars;
    RunStats stats;
    const NodeTransform node{kPattern, c.tmpl, c.actions, macros};
    RowPass pass(node, vars, stats, not_cancelled);
    ASSERT_FALSE(pass.apply(out, 0, out.size(), [](std::string) {}, 0, out.size()));
    long long total = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const long long n = std::stoll(rows[i].captures[2]);
      total += n;
      ASSERT_EQ(out[i].displayText, std::to_string(c.running_sum ? total : n)) << "row " << i;
    }
  }
}

// A cancel while rows run on threads stops them: the rows before the stop
// are done, the rows from it on keep the text they came with. The cancel
// comes while the second block is announced, after the first block ran.
TEST(LineTransform, ACancelOnThreadsLeavesTheRowsFromTheStopAsTheyCame) {
  const Rows rows = searched_rows(40000);
  const MacroMap no_macros;
  MappingAction upper = action(ActionType::toUpper, "1");
  const NodeTransform node{kPattern, "<$1>", {upper}, no_macros};
  for (std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    ThreadCap cap(threads);
    Rows out = rows;
    RunVars vars;
    RunStats stats;
    CancelFlag cancel{false};
    RowPass pass(node, vars, stats, cancel);
    // The cancel comes with the twentieth progress line (row 19000).
    std::size_t lines = 0;
    EXPECT_TRUE(pass.apply(out, 0, out.size(), [&](std::string) { if (++lines == 20) cancel = true; }, 0, out.size()));
    std::size_t done = 0;
    while (done < out.size() && out[done].originalText.empty()) ++done;
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, out.size());
    for (std::size_t i = 0; i < done; ++i) {
      std::string upper_key = rows[i].captures[1];
      for (char& ch : upper_key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      ASSERT_EQ(out[i].displayText, "<" + upper_key + ">") << i;
    }
    for (std::size_t i = done; i < out.size(); ++i) {
      ASSERT_EQ(out[i].displayText, rows[i].displayText) << i;
      ASSERT_EQ(out[i].originalText, rows[i].displayText) << i;
    }
  }
}

// The alias of the whole line among the scoped captures holds the line as
// the row came, whether a template, the splice or a whole-line action made
// the new text, and row after row; an action of its own changes it.
TEST(LineTransform, TheWholeLineAliasHoldsTheLineAsItCame) {
  MappingAction bang = action(ActionType::postfix, "0");
  bang.params.text = "!";
  MappingAction upper_alias = action(ActionType::toUpper, "a.0");
  MappingAction upper = action(ActionType::toUpper, "1");
  struct Case {
    const char* name;
    std::string tmpl;
    std::vector<MappingAction> actions;
    bool upper_cased;
  };
  const std::vector<Case> cases = {
      {"a template", "<$1>", {}, false},
      {"the splice of a changed group", "", {upper}, false},
      {"a whole-line action", "$2", {bang}, false},
      {"an action on the alias itself", "$1", {upper_alias}, true},
  };
  const std::vector<std::string> lines = {"a=1 x", "bb=22 y", "ccc=333 z"};
  for (const auto& c : cases) {
    auto p = transform("(\\w+)=(\\d+)", lines, c.tmpl, c.actions);
    ASSERT_EQ(p.rows.size(), lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string want = lines[i];
      if (c.upper_cased)
        for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(p.rows[i].scopedCaptures.at("a.0"), want) << c.name << " row " << i;
      EXPECT_TRUE(p.rows[i].originalText.empty()) << c.name;
    }
  }
}

// A cancel that is set when rows run apart stops every thread before its
// next row: the rows keep the text they came with, and the pass says so.
TEST(LineTransform, ACancelStopsRowsRunApartOnEveryThread) {
  const Rows rows = searched_rows(6000);
  const MacroMap no_macros;
  MappingAction upper = action(ActionType::toUpper, "1");
  const NodeTransform node{kPattern, "<$1>", {upper}, no_macros};
  ThreadCap cap(8);
  RunVars vars;
  RunStats stats;
  CancelFlag cancel{true};
  RowPass pass(node, vars, stats, cancel);
  ASSERT_TRUE(pass.runs_apart());
  Rows apart = rows;
  EXPECT_TRUE(pass.apply_apart(apart));
  Rows on_search_thread = rows;
  pass.start_threads(2);
  EXPECT_TRUE(pass.apply_on(1, on_search_thread));
  pass.end_threads();
  for (const Rows* out : {&apart, &on_search_thread})
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ((*out)[i].displayText, rows[i].displayText) << i;
      ASSERT_EQ((*out)[i].originalText, rows[i].displayText) << i;
    }
  EXPECT_EQ(stats.actionOps, 0u);
}

// The big integers a node's BigInt-mode math leaves in its rows are bounded
// together: once their texts fill the node's budget, each further row gets
// the error text instead of another value.
TEST(LineTransform, BigIntegerResultsOfANodeStayWithinItsBudget) {
  MappingAction big = action(ActionType::mathExpr, "2");
  big.params.text = "2 ** 1000000 + $2";  // 250,001 hex digits
  big.params.bigintMode = true;
  big.params.outputBase = "hex";
  std::vector<std::string> lines;
  for (int i = 0; i < 1200; ++i) lines.push_back("v=" + std::to_string(i));
  auto p = transform("(\\w+)=(\\d+)", lines, "$2", {big});
  ASSERT_FALSE(p.cancelled);
  ASSERT_EQ(p.rows.size(), lines.size());
  std::uint64_t kept = 0, refused = 0;
  for (std::size_t i = 0; i < p.rows.size(); ++i) {
    const std::string& text = p.rows[i].displayText;
    if (text == "ERR:result too large") {
      ++refused;
      continue;
    }
    ASSERT_EQ(text.size(), 250001u) << i;
    ASSERT_EQ(refused, 0u) << "row " << i << " has a value after a refused one";
    kept += text.size();
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LE(kept, regex_analysis::expressions::kNodeBigIntBytes);
  EXPECT_GT(kept, regex_analysis::expressions::kNodeBigIntBytes * 9 / 10);
}
