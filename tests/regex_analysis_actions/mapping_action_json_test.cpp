// JSON form and reading rules of the action records.
#include <gtest/gtest.h>

#include "regex_analysis/model/mapping_action.hpp"
#include "regex_analysis/expressions/graph_parse.hpp"

using namespace regex_analysis::model;
using util::json::Json;

// Each index is cast to an enumerator, written as a name and read back. This relies on the
// enumerators counting up from 0 without gaps and on distinct names, or one of two equal names
// would come back as the other.
TEST(ActionTypeJson, NamesInCatalogueOrder) {
  EXPECT_EQ(kActionTypeNames.front(), "foregroundColor");
  EXPECT_EQ(kActionTypeNames.back(), "conditional");
  EXPECT_EQ(to_json(ActionType::mathExpr), Json("mathExpr"));
  for (std::size_t i = 0; i < kActionTypeCount; ++i) {
    auto t = static_cast<ActionType>(i);
    auto back = read_action_type(to_json(t));
    ASSERT_TRUE(back) << i;
    EXPECT_EQ(*back, t);
  }
  // Names are matched with case: `MathExpr` differs from a valid name in one letter and is
  // refused. The checks on the message pin only the start and the end of the list of names.
  auto bad = read_action_type(Json("MathExpr"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("unknown variant `MathExpr`, expected one of `foregroundColor`, "));
  EXPECT_TRUE(bad.error().ends_with("`macro`, `conditional`"));
}

TEST(MappingActionJson, WritesPresentKeysInOrder) {
  MappingAction inner{"t1", 2, std::nullopt, ActionType::prefix, {}};
  inner.params.text = "ALIGNED ";
  MappingAction a{"act_1", 2, std::string("2.1"), ActionType::conditional, {}};
  a.params.conditionMode = "math";
  a.params.text = "$2 % 8";
  // False and -1 are set values, so both are written; an unset field leaves its key out. The key
  // order is the writer's own: amount is assigned last here but follows text in the output.
  a.params.bigintMode = false;
  a.params.trueActions = std::vector<MappingAction>{inner};
  a.params.amount = -1;
  EXPECT_EQ(to_json(a).dump(),
            R"({"id":"act_1","captureGroup":2,"captureRef":"2.1","actionType":"conditional",)"
            R"("params":{"text":"$2 % 8","amount":-1,"conditionMode":"math","trueActions":)"
            R"([{"id":"t1","captureGroup":2,"actionType":"prefix","params":{"text":"ALIGNED "}}],)"
            R"("bigintMode":false}})");
  auto back = read_mapping_action(to_json(a));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, a);
}

TEST(MappingActionJson, ReadingRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  // An error's column counts from 1 to the last character read: the value -1 ends at column 27,
  // and a missing field is reported at the closing brace of its object, column 89 for the inner
  // action. Unknown keys are skipped, and null counts as absent for the optional fields.
  const Case cases[] = {
      {R"({"id":"a","captureGroup":1,"actionType":"toUpper","params":{},"extra":5})", ""},
      {R"({"id":"a","captureGroup":1,"captureRef":null,"actionType":"toUpper","params":{"text":null,"zz":1}})", ""},
      {R"({"captureGroup":1,"actionType":"toUpper","params":{}})", "missing field `id` at line 1 column 53"},
      {R"({"id":"a","captureGroup":1,"actionType":"toUpper"})", "missing field `params` at line 1 column 50"},
      {R"({"id":"a","captureGroup":-1,"actionType":"toUpper","params":{}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 27"},
      {R"({"id":"a","captureGroup":1,"actionType":"toUpper","params":{"amount":"8"}})",
       "invalid type: string \"8\", expected i32 at line 1 column 72"},
      {R"({"id":"a","captureGroup":1,"actionType":"nope","params":{}})",
       "unknown variant `nope`"},
      {R"({"id":"a","captureGroup":1,"actionType":"conditional","params":{"trueActions":[{"id":"b"}]}})",
       "missing field `captureGroup` at line 1 column 89"},
  };
  for (const auto& c : cases) {
    auto doc = util::json::parse(c.text);
    ASSERT_TRUE(doc) << c.text;
    auto r = read_mapping_action(doc->root(), &*doc);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(r) << c.text << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
  }
}

TEST(GraphParse, NumberRule) {
  using regex_analysis::expressions::graph_parse_f64;
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Decimal reading wins over hex: 1e5 is 100000, while 12abc is no decimal and becomes 0x12abc =
  // 76476. A minus may follow 0x but not precede it. Hex must fit a signed 64-bit integer, so
  // 0x8000000000000000 has no value while its negative does.
  const Case cases[] = {
      {" 12.5 ", 12.5}, {"+3", 3.0},     {"-1e3", -1000.0}, {"0x1F", 31.0},   {"0XfF", 255.0},
      {"1F", 31.0}, {"", std::nullopt}, {"+-1", std::nullopt}, {"0x", std::nullopt},
      {"12abc", 76476.0}, {".5", 0.5}, {"ff", 255.0}, {"0x0x10", 16.0}, {"1e5", 100000.0},
      {"-0x10", std::nullopt}, {"0x-10", -16.0}, {"n/a", std::nullopt}, {"0X0x1", std::nullopt},
      {"1_000", std::nullopt}, {"0x8000000000000000", std::nullopt}, {"0x-8000000000000000", -9223372036854775808.0},
      {"\u00a0 7\u2003", 7.0},
  };
  for (const auto& c : cases) EXPECT_EQ(graph_parse_f64(c.text), c.want) << c.text;
}
