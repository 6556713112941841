// Pattern test commands: the prepared sample text and its byte offsets, the
// capture list with its gaps and names, compile errors, replacements.
#include "commands_fixture.hpp"

namespace racmd_test {
namespace {

using PatternTests = CommandsTest;

// Answers are compared as whole strings, so key order and nulls count too. The offsets show the
// prepared text: "one", CRLF, "two" becomes "one two", 3 + 1 + 3 = 7 bytes, and the CRLF after "a"
// puts "bb" at 2 to 4. Offsets count UTF-8 bytes, so "x" after the two-byte "é" starts at 2. For
// (a)|(b) on "b", group 1 took no part and is left out, while group 2 keeps its number.
TEST_F(PatternTests, AnswersTable) {
  struct Case {
    const char* command;
    // JSON text in a raw string: the backslashes are JSON escapes, so \\d reaches the command as
    // \d, and \r\n as a real CR and LF.
    const char* args;
    const char* expected;
  } cases[] = {
      {"ra_test_regex", R"j({"pattern":"one two","text":"one\r\ntwo"})j",
       R"j({"matched":true,"fullMatchStart":0,"fullMatchEnd":7,"captures":[{"group":0,"start":0,"end":7,"text":"one two","name":null}],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"(?<b>b+)","text":"a\r\nbb\r\n"})j",
       R"j({"matched":true,"fullMatchStart":2,"fullMatchEnd":4,"captures":[{"group":0,"start":2,"end":4,"text":"bb","name":null},{"group":1,"start":2,"end":4,"text":"bb","name":"b"}],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"x","text":"éx"})j",
       R"j({"matched":true,"fullMatchStart":2,"fullMatchEnd":3,"captures":[{"group":0,"start":2,"end":3,"text":"x","name":null}],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"a*","text":""})j",
       R"j({"matched":true,"fullMatchStart":0,"fullMatchEnd":0,"captures":[{"group":0,"start":0,"end":0,"text":"","name":null}],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"(a)|(b)","text":"b"})j",
       R"j({"matched":true,"fullMatchStart":0,"fullMatchEnd":1,"captures":[{"group":0,"start":0,"end":1,"text":"b","name":null},{"group":2,"start":0,"end":1,"text":"b","name":null}],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"","text":"abc"})j",
       R"j({"matched":false,"fullMatchStart":0,"fullMatchEnd":0,"captures":[],"error":null})j"},
      {"ra_test_regex", R"j({"pattern":"q","text":"abc"})j",
       R"j({"matched":false,"fullMatchStart":0,"fullMatchEnd":0,"captures":[],"error":null})j"},
      {"ra_test_replacement", R"j({"pattern":"(\\w+)=(\\d+)","replacement":"$2<-$1 %g:x%","text":"k=42"})j",
       R"j({"matched":true,"captures":[{"group":0,"start":0,"end":4,"text":"k=42","name":null},{"group":1,"start":0,"end":1,"text":"k","name":null},{"group":2,"start":2,"end":4,"text":"42","name":null}],"replacedText":"42<-k %g:x%","error":null})j"},
      {"ra_test_replacement", R"j({"pattern":"z","replacement":"$0","text":"abc"})j",
       R"j({"matched":false,"captures":[],"replacedText":"","error":null})j"},
      {"ra_test_replacement", R"j({"pattern":"","replacement":"$0","text":"abc"})j",
       R"j({"matched":false,"captures":[],"replacedText":"","error":null})j"},
      {"ra_get_capture_names", R"j({"pattern":"(a)(?<n>b)"})j", R"j([null,null,"n"])j"},
      {"ra_get_capture_names", R"j({"pattern":""})j", "[]"},
      {"ra_match_line_indices", R"j({"pattern":"\\d","lines":["x1","y","2"]})j", "[0,2]"},
      {"ra_match_line_indices", R"j({"pattern":"a\\r","lines":["a\r","a"]})j", "[0]"},
      {"ra_match_line_indices", R"j({"pattern":"","lines":["x"]})j", "[]"},
      {"ra_test_regex", R"j({"pattern":"a","text":5})j",
       "error: invalid args `text` for command `ra_test_regex`: invalid type: integer `5`, expected a string"},
  };
  // An empty pattern answers "no match" with a null error, unlike a* on empty text, which matches
  // from 0 to 0. Lines given to ra_match_line_indices keep their CR: the pattern a\r finds index 0
  // but not index 1.
  for (const auto& c : cases) EXPECT_EQ(answer(c.command, Json::parse(c.args)), c.expected) << c.command << " " << c.args;
}

TEST_F(PatternTests, CompileErrors) {
  // The two test commands answer normally and carry a compile error in their error field, while
  // the names and line-index commands fail as a whole with the same text.
  const auto r = call("ra_test_regex", {{"pattern", "(ab"}, {"text", "ab"}});
  ASSERT_TRUE(r);
  ASSERT_TRUE((*r)["error"].is_string());
  // Taken from the first answer instead of being spelled out, so the later checks demand one
  // shared text without fixing the regex library's wording. The conversion needs a string, hence
  // the assert before it.
  const std::string message = (*r)["error"];
  EXPECT_FALSE(message.empty());
  EXPECT_EQ((*r)["matched"], false);
  EXPECT_EQ((*r)["captures"], Json::array());
  const auto rep = call("ra_test_replacement", {{"pattern", "(ab"}, {"replacement", "x"}, {"text", "ab"}});
  EXPECT_EQ((*rep)["error"], message);
  EXPECT_EQ((*rep)["replacedText"], "");
  EXPECT_EQ(answer("ra_get_capture_names", {{"pattern", "(ab"}}), "error: " + message);
  EXPECT_EQ(answer("ra_match_line_indices", {{"pattern", "(ab"}, {"lines", {"ab"}}}), "error: " + message);
}

}  // namespace
}  // namespace racmd_test
