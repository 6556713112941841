// Conditions of the sequence (conditional and compareSelect) and the two
// condition helpers.
#include "regex_analysis/actions/condition_helpers_testing.hpp"
#include "regex_analysis/actions/condition_helpers.hpp"
#include "sequence_fixture.hpp"

#include <fmt/format.h>

using namespace sequence_test;

// Checks how a condition picks an outcome for one captured value. The tables build action lists
// from JSON and run them with RowRunner on a value and the row's other captures: compareSelect
// writes one of two texts, and conditional runs one of two nested action lists. Two further tests
// call the helpers behind them, the numeric operand reader and the cache of compiled patterns. The
// last one covers patterns the regex engine can't decide, where the value becomes an error text.
TEST(Conditions, CompareSelectTable) {
  // find is written when the condition holds and replaceWith when it does not. A missing find
  // writes empty text, but an empty replaceWith leaves the value alone. Numeric mode compares
  // numbers: 9 is not at least 10, though as text "9" sorts after "10". Its default format takes
  // integers, so 3.5 against 3.5 does not hold. A bad or empty pattern and an unknown operator
  // also fail the condition, and a reference to an absent capture reads as empty text.
  struct Case {
    const char* params;
    std::string value;
    std::string want;
  };
  // The row's captures: 1 = "5", 2 = "0x10", name = "db".
  const Case cases[] = {
      {R"j({"conditionValue":"ok","find":"PASS","replaceWith":"FAIL"})j", "ok", "PASS"},
      {R"j({"conditionValue":"ok","find":"PASS","replaceWith":"FAIL"})j", "no", "FAIL"},
      {R"j({"conditionValue":"ok","replaceWith":"FAIL"})j", "ok", ""},
      {R"j({"conditionValue":"ok","find":"PASS","replaceWith":""})j", "no", "no"},
      {R"j({"conditionOperator":"<","conditionValue":"abd","find":"lt"})j", "abc", "lt"},
      {R"j({"conditionOperator":"<","conditionValue":"ab","find":"lt"})j", "a", "lt"},
      {R"j({"conditionMode":"numeric","conditionOperator":">=","conditionValue":"10","find":"big","replaceWith":"small"})j", "9", "small"},
      {R"j({"conditionMode":"numeric","conditionNumericFormat":"hex","conditionValue":"0x1F","find":"y","replaceWith":"n"})j", "&h1f", "y"},
      {R"j({"conditionMode":"numeric","conditionValue":"3.5","find":"y","replaceWith":"n"})j", "3.5", "n"},
      {R"j({"conditionMode":"hex","conditionValue":"16","find":"y","replaceWith":"n"})j", "0x10", "n"},
      {R"j({"conditionMode":"regex","conditionValue":"^E\\d+","find":"err","replaceWith":"ok"})j", "E42 down", "err"},
      {R"j({"conditionMode":"regex","conditionValue":"(","find":"err","replaceWith":"ok"})j", "(", "ok"},
      {R"j({"conditionMode":"regex","conditionValue":"","find":"err","replaceWith":"ok"})j", "x", "ok"},
      {R"j({"lhsCaptureRef":"name","conditionValue":"db","find":"DB"})j", "x", "DB"},
      {R"j({"conditionValueSource":"capture","rhsCaptureRef":"1","find":"same","replaceWith":"diff"})j", "5", "same"},
      {R"j({"conditionValueSource":"capture","rhsCaptureRef":"9","find":"same","replaceWith":"diff"})j", "", "same"},
      {R"j({"conditionValue":"%g:want%","find":"hit","replaceWith":"miss"})j", "yes", "hit"},
      {R"j({"conditionOperator":"~","conditionValue":"x","find":"hit","replaceWith":"miss"})j", "x", "miss"},
  };
  expressions::CaptureValues caps{{"1", "5"}, {"2", "0x10"}, {"name", "db"}};
  for (const auto& c : cases) {
    RowRunner run;
    run.globals["%g:want%"] = "yes";
    // Doubled braces are fmt's escape for a single one; the lone pair receives the params object.
    auto list = actions_from(
        fmt::format(R"j([{{"id":"a","captureGroup":1,"actionType":"compareSelect","params":{}}}])j", c.params).c_str());
    EXPECT_EQ(run.row(list, c.value, caps), c.want) << c.params;
    // One action is counted per row, whichever outcome was taken.
    EXPECT_EQ(run.action_ops, 1u);
  }
}

// Differs from compareSelect in two ways: "<" on plain text does not hold, so "a" against "z"
// takes the false side, and a variable name in conditionValue is compared as it stands unless the
// source is "variable". The false branch runs just when conditionElseEnabled is set.
TEST(Conditions, ConditionalTable) {
  struct Case {
    const char* params;  // without the branch lists
    std::string value;
    std::string want;  // "T" when the true branch ran, "F" the false one, else the value
  };
  // Doubles are compared with a tolerance, since 0.1 equals 0.1000000001. Regex mode searches
  // anywhere in the value. Math mode tests the result of its expression and not the value: $2 - 20
  // is -4, below -3. In BigInt mode the expected number is read in the output base, so hex 400
  // doubled matches 800 with hex output and 2048 without. An expression that fails counts as
  // false.
  const Case cases[] = {
      {R"j("conditionValue":"ok")j", "ok", "okT"},
      {R"j("conditionOperator":"!=","conditionValue":"ok")j", "ok", "ok"},
      {R"j("conditionOperator":"<","conditionValue":"z")j", "a", "a"},
      {R"j("conditionOperator":"<","conditionValue":"z","conditionElseEnabled":true)j", "a", "aF"},
      {R"j("conditionValue":"z")j", "a", "a"},
      {R"j("conditionMode":"numeric","conditionNumericFormat":"double","conditionValue":"0.1000000001")j", "0.1", "0.1T"},
      {R"j("conditionMode":"numeric","conditionValue":"0x10")j", "16", "16"},
      {R"j("conditionMode":"regex","conditionValue":"^OK|WARN$")j", "all OK", "all OK"},
      {R"j("conditionMode":"regex","conditionValue":"OK|WARN$")j", "all OK", "all OKT"},
      {R"j("conditionValueSource":"variable","conditionValue":"%g:status%")j", "up", "upT"},
      {R"j("conditionValueSource":"variable","conditionValue":"status")j", "", "T"},
      {R"j("conditionValue":"%g:status%")j", "%g:status%", "%g:status%T"},
      {R"j("conditionMode":"math","text":"$2 % 8","conditionValue":"0")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$2 % 8","conditionValue":"1")j", "v", "v"},
      {R"j("conditionMode":"math","text":"$2 - 20","conditionOperator":"<","conditionValue":"-3")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$1 * 2","bigintMode":true,"captureBases":"1=hex","outputBase":"hex","conditionValue":"800")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$1 * 2","bigintMode":true,"captureBases":"1=hex","outputBase":"hex","conditionValue":"0x800")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$1 * 2","bigintMode":true,"captureBases":"1=hex","conditionValue":"2048")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$1 / 3","conditionOperator":">","conditionValue":"341.3")j", "v", "v"},
      {R"j("conditionMode":"math","text":"$2 / 3","conditionOperator":">","conditionValue":"5.3")j", "v", "vT"},
      {R"j("conditionMode":"math","text":"$nope","conditionValue":"0","conditionElseEnabled":true)j", "v", "vF"},
  };
  // 1 = "400" (read as hex in the bases table), 2 = "16".
  expressions::CaptureValues caps{{"1", "400"}, {"2", "16"}};
  for (const auto& c : cases) {
    RowRunner run;
    run.globals["%g:status%"] = "up";
    // Each params fragment is spliced in ahead of the branch lists, so it carries no outer braces
    // and no trailing comma. Both lists are present in each case; an unchanged value therefore
    // means that no branch ran, not that one was missing.
    std::string json = fmt::format(
        R"j([{{"id":"c","captureGroup":1,"actionType":"conditional","params":{{{},
        "trueActions":[{{"id":"t","captureGroup":1,"actionType":"postfix","params":{{"text":"T"}}}}],
        "falseActions":[{{"id":"f","captureGroup":1,"actionType":"postfix","params":{{"text":"F"}}}}]}}}}])j",
        c.params);
    auto list = actions_from(json.c_str());
    EXPECT_EQ(run.row(list, c.value, caps), c.want) << c.params;
  }
}

TEST(Conditions, NumericOperands) {
  using actions::parse_numeric_for_condition;
  struct Case {
    const char* text;
    const char* format;
    std::optional<double> want;
  };
  // Looser than parse_with_base: repeated 0x prefixes are dropped, and then &h, so 0x&h1F is 31
  // but &h0x1F is no number. A minus sign hides a prefix behind it, so -0x1F fails while -1F
  // works. Decimal values must fit a signed 64-bit integer, and an unknown format reads as
  // decimal.
  const Case cases[] = {
      {"1F", "hex", 31},          {"0x1F", "hex", 31},       {"0X1F", "hex", 31},   {"&h1F", "hex", 31},
      {"&H1F", "hex", 31},        {"-1F", "hex", -31},       {"-0x1F", "hex", {}},  {"0x0x1F", "hex", 31},
      {"0x&h1F", "hex", 31},      {"&h0x1F", "hex", {}},     {"0b101", "binary", 5}, {"102", "binary", {}},
      {"1e-3", "double", 0.001},  {"3.5", "double", 3.5},    {"3.5", "decimal", {}}, {"  ", "decimal", {}},
      {"", "double", {}},         {"99999999999999999999", "decimal", {}},
      {"-9223372036854775808", "decimal", -9223372036854775808.0}, {" +12 ", "other", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_numeric_for_condition(c.text, c.format), c.want) << c.text;
}

TEST(Conditions, PatternCacheKeepsAtMost256) {
  // This pair has to come before the fill below, because a full cache takes in no new pattern and
  // the two pointers would then differ.
  auto a = actions::cached_compile_regex("^cache-probe-a$");
  auto b = actions::cached_compile_regex("^cache-probe-a$");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_FALSE(actions::cached_compile_regex("(unclosed"));
  EXPECT_FALSE(actions::cached_compile_regex("(unclosed"));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(actions::cached_compile_regex(fmt::format("p{}x", i)));
  EXPECT_EQ(actions::condition_cache_size(), actions::kConditionCacheCapacity);
  // A full cache still compiles what it is asked for but does not keep it or evict an older
  // pattern. While late holds the first object its address can't be reused, so unequal pointers
  // prove a second compilation.
  auto late = actions::cached_compile_regex("p299x");
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->is_match("p299x"));
  EXPECT_NE(late.get(), actions::cached_compile_regex("p299x").get());
}

// Where the engine gives up with no exact answer (a Unicode word boundary
// on a non-ASCII value, past PCRE2's budget), a regex condition runs neither
// outcome and a regex replace changes nothing: the value becomes the
// engine's error. The same actions on a value the engine answers exactly
// work as before.
TEST(Conditions, ARegexTheEngineGivesUpOnAnswersItsError) {
  const std::string as(40, 'a');
  const std::string hard = "\u00E9 " + as + " x";
  const std::string easy = as + " x";  // ASCII: RE2's exact answer
  // The doubled backslash becomes a single one when the JSON is parsed. With no c in the value,
  // the nested repeat over 40 letters a can be split in a huge number of ways before the
  // alternative x matches, which uses up a backtracking engine's budget.
  const char* pattern = R"(\\b(a+)+c|x)";
  struct Case {
    std::string json;
    std::string on_easy;
  };
  const Case cases[] = {
      {fmt::format(R"j([{{"id":"a","captureGroup":1,"actionType":"compareSelect","params":{{"conditionMode":"regex","conditionValue":"{}","find":"hit","replaceWith":"miss"}}}}])j",
                   pattern),
       "hit"},
      {fmt::format(R"j([{{"id":"a","captureGroup":1,"actionType":"conditional","params":{{"conditionMode":"regex","conditionValue":"{}","conditionElseEnabled":true,
          "trueActions":[{{"id":"t","captureGroup":1,"actionType":"postfix","params":{{"text":"T"}}}}],
          "falseActions":[{{"id":"f","captureGroup":1,"actionType":"postfix","params":{{"text":"F"}}}}]}}}}])j",
                   pattern),
       easy + "T"},
      {fmt::format(R"j([{{"id":"a","captureGroup":1,"actionType":"replace","params":{{"find":"{}","replaceWith":"y"}}}}])j",
                   pattern),
       as + " y"},
  };
  for (const auto& c : cases) {
    auto list = actions_from(c.json.c_str());
    RowRunner run;
    EXPECT_EQ(run.row(list, easy), c.on_easy) << c.json;
    // The same list and runner take both values, so the error comes from the value alone. An
    // unchanged value would start with the accented letter and fail the next check.
    const std::string got = run.row(list, hard);
    EXPECT_TRUE(got.starts_with("ERR:")) << c.json << " gave " << got;
    EXPECT_NE(got.find("word boundaries"), std::string::npos) << got;
  }
}
