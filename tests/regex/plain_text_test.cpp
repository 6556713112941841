// Plain-text patterns: which patterns are read as plain text, and that the
// comparison of bytes answers what the engine answers, on texts that
// include bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "regex/plain_text.hpp"
#include "regex/regex.hpp"

namespace {

TEST(PlainText, ReadsOnlyPlainPatterns) {
  // A want of nullopt means the pattern is not read as plain text. Otherwise the fields are the
  // literal text, whether it must begin the subject, and whether it must end it.
  struct Case {
    std::string pattern;
    std::optional<regex::PlainText> want;
  };
  const std::vector<Case> cases = {
      {"^/api/v1/", regex::PlainText{"/api/v1/", true, false}},
      {"users", regex::PlainText{"users", false, false}},
      {"^GET$", regex::PlainText{"GET", true, true}},
      {"\\.js$", regex::PlainText{".js", false, true}},
      {"a\\$", regex::PlainText{"a$", false, false}},
      {"a\\\\$", regex::PlainText{"a\\", false, true}},
      {"^", regex::PlainText{"", true, false}},
      {"^$", regex::PlainText{"", true, true}},
      {"x = 1, y: 'z' #", regex::PlainText{"x = 1, y: 'z' #", false, false}},
      {"a.b", std::nullopt},
      {"a|b", std::nullopt},
      {"(?i)get", std::nullopt},
      {"a+", std::nullopt},
      {"a{2}", std::nullopt},
      {"[a]", std::nullopt},
      {"\\d", std::nullopt},
      {"\\bword", std::nullopt},
      {"a\\", std::nullopt},
      {"\\Qa.b\\E", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
      {"tab\there", std::nullopt},
      {"a^b", std::nullopt},
      {"a$b", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = regex::plain_text(c.pattern);
    // A mismatch ends the test here, so the reads through c.want below happen only when both sides
    // hold a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.pattern;
    if (!got) continue;
    EXPECT_EQ(got->text, c.want->text) << c.pattern;
    EXPECT_EQ(got->at_start, c.want->at_start) << c.pattern;
    EXPECT_EQ(got->at_end, c.want->at_end) << c.pattern;
  }
}

TEST(PlainText, AnswersWhatTheEngineAnswers) {
  const std::vector<std::string> patterns = {"^/api/v1/", "/api/v1/", "^/api/v1/$", "v1/$", "^$", "^", "\\.js$",
                                             "a\\$", "a\\\\$", "x\\-y", "\\/\\/"};
  // The subjects that end in "\n" check that both sides treat an end anchor alike before a final
  // line break.
  const std::vector<std::string> subjects = {
      "", "/api/v1/", "/api/v1/users", "x/api/v1/", "/API/V1/", "\xff/api/v1/", "/api/v1/\xff\xfe", "/api/v1/\n",
      "\xc3/api/v1/\xc3", "app.js", "app.js\n", "a$", "a\\", "x-y", "//", "\x80//\x80", "/api/v1"};
  for (const auto& p : patterns) {
    const auto plain = regex::plain_text(p);
    ASSERT_TRUE(plain) << p;
    auto re = regex::Regex::compile(p);
    ASSERT_TRUE(re) << p;
    // The engine's own answer is the expected value, so a new subject needs no hand-written
    // result.
    for (const auto& s : subjects) EXPECT_EQ(plain->matches(s), re->is_match(s)) << p << " on " << s;
  }
}

TEST(PlainText, AnchoredPrefixIsWhatEveryMatchStartsWith) {
  // An element that may occur zero times adds nothing to the prefix: "^ab*c" keeps "a". "^ab+c"
  // keeps "ab", since one b is certain, but not the c, as more b's may come first. An empty string
  // promises nothing, as for "(?m)^ab", which may also match after a line break.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"^/api/v1/users/[0-9]*42/me$", "/api/v1/users/"},
      {"^/api/v1/", "/api/v1/"},
      {"^ab*c", "a"},
      {"^ab?c", "a"},
      {"^ab{0,2}", "a"},
      {"^ab+c", "ab"},
      {R"(^a\.b.c)", "a.b"},
      {"^(ab)", ""},
      {"^a(?i)bc", "a"},
      {"^ab|cd", ""},
      {"^(a|b)c", ""},
      {R"(^ab\bc)", ""},
      {R"(^a\Bb)", ""},
      {"ab", ""},
      {"(?m)^ab", ""},
      {R"(^\d+)", ""},
  };
  for (const auto& [pattern, want] : cases) EXPECT_EQ(regex::anchored_prefix(pattern), want) << pattern;
  // Every subject that a pattern matches starts with its prefix.
  const std::vector<std::string> subjects = {"", "a", "ab", "abc", "ac", "abbc", "a.bxc", "/api/v1/users/1242/me",
                                             "/api/v1/users/42/me", "/api/v1/x", "\xff" "ab"};
  for (const auto& [pattern, want] : cases) {
    auto re = regex::Regex::compile(pattern);
    ASSERT_TRUE(re) << pattern;
    for (const auto& s : subjects) {
      // Subjects that do not match are free to start with anything; with an empty prefix the check
      // below holds for every subject.
      if (re->is_match(s)) {
        EXPECT_TRUE(s.starts_with(regex::anchored_prefix(pattern))) << pattern << " on " << s;
      }
    }
  }
}

}  // namespace
