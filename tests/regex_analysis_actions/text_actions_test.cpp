// Text edits and the reset action, row by row.
#include "action_table.hpp"

using action_test::Row;

TEST(TextActions, Table) {
  // Positions count characters, not bytes, as the umlaut rows show. A find of C++ is taken
  // literally, and references to groups that do not exist stay as written. With direction right,
  // insert groups from the end and subStr skips from the end: start 1 passes over g and length 3
  // takes def. The text of trim is a set of characters, not a word. Split counts from 0, or from
  // the end when negative, and without a text it splits on runs of whitespace. An index out of
  // range gives an empty string, while padding a value that is already long enough gives
  // std::nullopt.
  std::vector<Row> rows = {
      {"prefix", R"j({"text":"0x"})j", "FF", "0xFF"},
      {"postfix", R"j({"text":" ms"})j", "12", "12 ms"},
      {"prefix", R"j({"text":"[%g:host%] "})j", "up", "[db1] up"},
      {"replace", R"j({"find":"a","replaceWith":"o"})j", "banana", "bonono"},
      {"replace", R"j({"find":"(\\d+)-(\\d+)","replaceWith":"$2-$1"})j", "10-20 and 3-4", "20-10 and 4-3"},
      {"replace", R"j({"find":"(?<k>\\w+)=","replaceWith":"${k}: "})j", "id=7", "id: 7"},
      {"replace", R"j({"find":"C++","replaceWith":"C"})j", "C++ code", "C code"},
      {"replace", R"j({"find":"x","replaceWith":"$$"})j", "axb", "a$b"},
      {"replace", R"j({"find":""})j", "abc", std::nullopt},
      {"replace", R"j({"find":"a","replaceWith":"${99999999999}$7"})j", "a", "${99999999999}$7"},
      {"insert", R"j({"text":",","everyNth":3,"direction":"Right"})j", "1234567", "1,234,567"},
      {"insert", R"j({"text":",","everyNth":3,"direction":"right"})j", "123456", "123,456"},
      {"insert", R"j({"text":":","everyNth":2})j", "AABBCCD", "AA:BB:CC:D"},
      {"insert", R"j({"text":"-","everyNth":1})j", "äöü", "ä-ö-ü"},
      {"subStr", R"j({"start":2,"length":3})j", "abcdefg", "cde"},
      {"subStr", R"j({"start":1,"length":3,"direction":"right"})j", "abcdefg", "def"},
      {"subStr", R"j({"start":9,"length":3})j", "abc", ""},
      {"subStr", R"j({"start":1,"length":2})j", "äöüß", "öü"},
      {"toUpper", "{}", "0xff ünï", "0XFF ÜNÏ"},
      {"toLower", "{}", "ÄBC", "äbc"},
      {"trim", R"j({"text":"-_"})j", "-_a-b_-", "a-b"},
      {"trim", R"j({"text":"_-","direction":"left"})j", "-_a-b_-", "a-b_-"},
      {"trim", R"j({"direction":"right"})j", " \t a \t ", " \t a"},
      {"trim", R"j({"direction":"Left","text":"x"})j", "xaxx", "a"},
      {"trim", R"j({"text":"ab"})j", "abba", ""},
      {"trim", "{}", "\u00a0 a\u3000", "a"},
      {"padLeft", R"j({"amount":5,"text":"0"})j", "42", "00042"},
      {"padRight", R"j({"amount":4})j", "ab", "ab  "},
      {"padLeft", R"j({"amount":2,"text":"0"})j", "12345", std::nullopt},
      {"split", R"j({"text":",","amount":1})j", "a,b,c", "b"},
      {"split", R"j({"text":",","amount":-1})j", "a,b,c", "c"},
      {"split", R"j({"amount":2})j", "  one two\tthree  ", "three"},
      {"split", R"j({"text":",","amount":7})j", "a,b", ""},
      {"split", R"j({"text":",","amount":1})j", "a,,c", ""},
      {"lookup", R"j({"text":"0=MRd32\n2=MRd64\n4 = MWr32\n6=MWr64"})j", " 4 ", "MWr32"},
      {"lookup", R"j({"text":"0=OK"})j", "9", std::nullopt},
      {"lookup", R"j({"text":"0=OK","format":"empty"})j", "9", ""},
      {"lookup", R"j({"text":"0=OK","format":"literal","replaceWith":"(unknown)"})j", "9", "(unknown)"},
      {"resetToMatch", "{}", "changed", "START"},
  };
  regex_analysis::actions::VarTable vars;
  vars.set("%g:host%", "db1");
  action_test::run_rows(rows, vars);
}

TEST(TextActions, ColourActionsAnswerADecorationOnly) {
  using namespace regex_analysis;
  actions::VarTable vars;
  model::ActionParams p;
  p.color = "#E74C3C";
  // The numbers 0 and 3 are the span of the value to act on. Both calls share the same params, so
  // the action type alone decides which of the two colours is filled. The text stays unset, which
  // tells a colour action apart from an edit that yields an empty string.
  auto fg = actions::apply_action(model::ActionType::foregroundColor, p, "abc", 0, 3, vars, "");
  EXPECT_FALSE(fg.text);
  ASSERT_TRUE(fg.decoration);
  EXPECT_EQ(fg.decoration->fgColor, "#E74C3C");
  EXPECT_FALSE(fg.decoration->bgColor);
  auto bg = actions::apply_action(model::ActionType::backgroundColor, p, "abc", 0, 3, vars, "");
  ASSERT_TRUE(bg.decoration);
  EXPECT_EQ(bg.decoration->bgColor, "#E74C3C");
  EXPECT_FALSE(bg.decoration->fgColor);
}

TEST(TextActions, SpanLimitsTheEdit) {
  using namespace regex_analysis;
  model::ActionParams p;
  // The span's end is exclusive: 2 to 4 covers c and d. The answer is the whole value with the
  // span replaced, not just the edited part.
  auto out = actions::apply_action(model::ActionType::toUpper, p, "abcdef", 2, 4, {}, "");
  EXPECT_EQ(out.text, "abCDef");
}
