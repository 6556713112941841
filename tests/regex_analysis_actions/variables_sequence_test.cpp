// Variables, macros, cancellation, counting and decorations of the sequence.
#include "sequence_fixture.hpp"

using namespace sequence_test;

TEST(SequenceVariables, AssignmentTable) {
  struct Case {
    const char* actions;
    std::string value;
    std::string want_value;
    std::map<std::string, std::string> want_locals, want_globals;
  };
  // The action type decides the scope, not the prefix in varName: g:x assigned as a local becomes
  // %l:x%, and %l:total% assigned as a global becomes %g:total%. A blank or missing name assigns
  // nothing and leaves the value alone.
  const Case cases[] = {
      {R"j([{"id":"a","captureGroup":1,"actionType":"assignLocalVar","params":{"varName":"g:x"}}])j", "7", "7",
       {{"%l:x%", "7"}}, {}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"assignGlobalVar","params":{"varName":"%l:total%"}}])j", "9", "9",
       {}, {{"%g:total%", "9"}}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"assignGlobalVar","params":{"varName":"  "}}])j", "9", "9", {}, {}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"assignGlobalVar","params":{}}])j", "9", "9", {}, {}},
      // An assignment is visible to the next action of the same row.
      {R"j([{"id":"a","captureGroup":1,"actionType":"assignLocalVar","params":{"varName":"v"}},
            {"id":"b","captureGroup":1,"actionType":"prefix","params":{"text":"%l:v%-"}}])j", "ab", "ab-ab",
       {{"%l:v%", "ab"}}, {}},
      // A local beats a global of the same name, a global beats a user default.
      {R"j([{"id":"a","captureGroup":1,"actionType":"postfix","params":{"text":"%g:u%%g:g%"}}])j", "=", "=UG", {}, {}},
      {R"j([{"id":"a","captureGroup":1,"actionType":"mathExpr","params":{"text":"%g:n% * 2 + %l:m%"}}])j", "", "23",
       {{"%l:m%", "3"}}, {}},
  };
  for (const auto& c : cases) {
    RowRunner run;
    // %g:g% is both a user default and a global, so the result =UG shows the global winning, while
    // %g:u% falls back to its default. The expression row gives 10 * 2 + 3 = 23.
    run.user_defaults = {{"%g:u%", "U"}, {"%g:g%", "user"}, {"%g:n%", "10"}};
    run.globals = {{"%g:g%", "G"}};
    if (std::string(c.actions).find("%l:m%") != std::string::npos) run.locals["%l:m%"] = "3";
    auto list = actions_from(c.actions);
    EXPECT_EQ(run.row(list, c.value), c.want_value) << c.actions;
    // Indexing a map with a missing key inserts an empty string, so a variable that was not
    // assigned fails the comparison instead of throwing.
    for (const auto& [k, v] : c.want_locals) EXPECT_EQ(run.locals[k], v) << c.actions;
    for (const auto& [k, v] : c.want_globals) {
      EXPECT_EQ(run.globals[k], v) << c.actions;
      EXPECT_EQ(run.assigned_globals[k], v) << c.actions;
    }
    // The seeded defaults and globals must not turn up among the assigned ones, nor may local
    // assignments.
    if (c.want_globals.empty()) { EXPECT_TRUE(run.assigned_globals.empty()) << c.actions; }
  }
}

TEST(SequenceVariables, MacrosCancelAndCounting) {
  RowRunner run;
  run.macros["wrap"] = {"wrap", actions_from(R"j([
      {"id":"m1","captureGroup":1,"actionType":"prefix","params":{"text":"<"}},
      {"id":"m2","captureGroup":1,"actionType":"macro","params":{"text":" wrap "}},
      {"id":"m3","captureGroup":1,"actionType":"postfix","params":{"text":">"}}])j")};
  // The macro wraps x step by step: m1 gives <x, m2 names the macro that is still active and is
  // skipped, m3 gives <x>. The name " wrap " matches once its spaces are trimmed.
  auto list = actions_from(R"j([{"id":"a","captureGroup":1,"actionType":"macro","params":{"text":"wrap"}},
                               {"id":"b","captureGroup":1,"actionType":"macro","params":{"text":"absent"}},
                               {"id":"c","captureGroup":1,"actionType":"duplicate","params":{}}])j");
  // The macro that names itself does nothing the second time; the rest runs.
  EXPECT_EQ(run.row(list, "x"), "<x>");
  // Only the prefix and the postfix count. Macro calls, the unknown macro and duplicate add
  // nothing.
  EXPECT_EQ(run.action_ops, 2u);

  EXPECT_EQ(run.row({}, "same"), "same");

  bool cancelled = false;
  // The flag stays set on this runner, so the cancelled run comes last. It is raised before the
  // list starts, hence x comes back without its brackets.
  run.cancel = true;
  EXPECT_EQ(run.row(list, "x", {}, &cancelled), "x");
  EXPECT_TRUE(cancelled);
}

TEST(SequenceVariables, MathExpressionOutput) {
  struct Case {
    const char* params;
    std::string want;
  };
  // A negative result in hex is written as 128-bit two's complement, 32 digits for -1, but in
  // bigintMode as a minus sign and a padded magnitude: -00FF. The caret is a power, not an
  // exclusive or. An empty expression keeps the row's value.
  const Case cases[] = {
      {R"j({"text":"$1 * 1000 / $2"})j", "2500"},
      {R"j({"text":"0 - 1","outputBase":"hex"})j", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {R"j({"text":"255","outputBase":"hex","bitWidth":16})j", "00FF"},
      {R"j({"text":"0 - 255","bigintMode":true,"outputBase":"hex","bitWidth":16})j", "-00FF"},
      {R"j({"text":"5","outputBase":"binary"})j", "101"},
      {R"j({"text":"$1 / $2","outputBase":"float","amount":3})j", "2.500"},
      {R"j({"text":"1 / 3","outputBase":"float"})j", "0.3333333333333333"},
      {R"j({"text":"1500","outputBase":"scientific"})j", "1.5e3"},
      {R"j({"text":"1","outputBase":"scientific"})j", "1e0"},
      {R"j({"text":"0.00012","outputBase":"scientific"})j", "1.2e-4"},
      {R"j({"text":"2.5"})j", "2.5"},
      {R"j({"text":"3","amount":2})j", "3.00"},
      {R"j({"text":"2 ^ 60"})j", "1152921504606846976"},
      {R"j({"text":"$1 / 0"})j", "ERR:division by zero"},
      {R"j({"text":""})j", "keep"},
  };
  expressions::CaptureValues caps{{"1", "10"}, {"2", "4"}};
  for (const auto& c : cases) {
    RowRunner run;
    auto list = actions_from(
        (std::string(R"j([{"id":"a","captureGroup":1,"actionType":"mathExpr","params":)j") + c.params + "}]").c_str());
    EXPECT_EQ(run.row(list, "keep", caps), c.want) << c.params;
    // Each case counts as one operation, even the failing division and the empty expression.
    EXPECT_EQ(run.action_ops, 1u);
  }
}

TEST(SequenceDecorations, ColourThenPrefixWithShift) {
  RowRunner run;
  run.shift = true;
  // The foreground is recorded at 0 to 3 on abc. The prefix then adds three characters and, as
  // shift is on, moves it to 3 to 6. The background runs last and so covers the whole new value, 0
  // to 6.
  auto list = actions_from(R"j([
      {"id":"a","captureGroup":0,"actionType":"foregroundColor","params":{"color":"#E74C3C"}},
      {"id":"b","captureGroup":0,"actionType":"prefix","params":{"text":">> "}},
      {"id":"c","captureGroup":0,"actionType":"backgroundColor","params":{"color":"#FFFFAA"}}])j");
  EXPECT_EQ(run.row(list, "abc"), ">> abc");
  ASSERT_EQ(run.decorations.size(), 2u);
  EXPECT_EQ(run.decorations[0].start, 3u);
  EXPECT_EQ(run.decorations[0].end, 6u);
  EXPECT_EQ(run.decorations[0].fgColor, "#E74C3C");
  EXPECT_EQ(run.decorations[1].start, 0u);
  EXPECT_EQ(run.decorations[1].end, 6u);
  EXPECT_EQ(run.decorations[1].bgColor, "#FFFFAA");

  // With shift left off the span stays at 0 to 3, although the text has become 12abc.
  RowRunner noshift;
  auto colour_only = actions_from(R"j([
      {"id":"a","captureGroup":1,"actionType":"foregroundColor","params":{"color":"red"}},
      {"id":"b","captureGroup":1,"actionType":"prefix","params":{"text":"12"}}])j");
  noshift.row(colour_only, "abc");
  ASSERT_EQ(noshift.decorations.size(), 1u);
  EXPECT_EQ(noshift.decorations[0].start, 0u);
  EXPECT_EQ(noshift.decorations[0].end, 3u);
}
