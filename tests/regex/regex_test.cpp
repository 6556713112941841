/*
 * Compiles patterns with the built-in dialect and with the PCRE2 class, then checks their match
 * answers, group spans and error texts. Compiling yields either a regex or an error text, so tests
 * look at that result before they use the regex. Finding fills a Captures object that the caller
 * owns and may pass again to later calls; its spans are byte offsets into the whole text. The
 * PCRE2 match calls return a result that can itself fail, so their answers are unwrapped before
 * they are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "regex/pcre2_regex.hpp"
#include "regex/regex.hpp"

namespace {

// Both strings are C strings, so a row cannot hold a zero byte: the conversion would end the text
// there.
struct MatchCase {
  const char* pattern;
  const char* text;
  bool ci;
  bool matches;
};

TEST(BuiltinDialect, MatchesAsTheDialectDefines) {
  const MatchCase cases[] = {
      {R"(\d)", "٣", false, true},                 // Unicode decimal digit
      {R"(^\d+$)", "12a", false, false},
      {R"(\w)", "é", false, true},
      {R"(^\w+$)", "snake_case9", false, true},
      {R"(\W)", "é", false, false},
      {R"(\s)", "a\u00A0b", false, true},          // no-break space is white space
      {R"(\S)", "\u3000", false, false},
      {R"([\W])", "é", false, false},              // negated classes inside a class
      {R"([\W])", "-", false, true},
      {R"([^\s]x)", " x", false, false},
      {R"([\S])", "\u2003", false, false},
      {R"([\d_])", "_", false, true},
      {R"((?<year>\d{4})-(?P<month>\d\d))", "2024-05", false, true},
      {"(?x) a b  # comment\n c", "abc", false, true},
      {"(?x) a b  # comment\n c", "a b c", false, false},
      {R"((?x)a\ b)", "a b", false, true},
      {R"((?x:a b)c d)", "abc d", false, true},  // extended mode ends with its group
      {R"(((?x)a b)c d)", "abc d", false, true},
      {R"(ERROR)", "an error here", true, true},
      {R"(ERROR)", "an error here", false, false},
      {R"(ÄB)", "xäb", true, true},
      {R"(\bcat\b)", "a cat sat", false, true},
      {R"(\bcat\b)", "concatenate", false, false},
      {R"(\bcat\b)", "écat", false, false},      // the boundary is Unicode-aware
      {R"(\bcat\b)", "-cat-", false, true},
      {R"(\Bat)", "cat", false, true},
      {R"(a.c)", "a\nc", false, false},
      {R"((?s)a.c)", "a\nc", false, true},
      {R"([]a])", "]", false, true},
      {R"([[:digit:]]+)", "x42", false, true},
      {R"(\u00E9\x{41}\U0001F600\u{42})", "\u00E9A\U0001F600B", false, true},
  };
  for (const auto& c : cases) {
    auto re = regex::Regex::compile(c.pattern, {.case_insensitive = c.ci});
    // The streamed message is evaluated only when the assertion fails, so error() is read only
    // where there is no value.
    ASSERT_TRUE(re.has_value()) << c.pattern << ": " << re.error();
    EXPECT_EQ(re->is_match(c.text), c.matches) << c.pattern << " on " << c.text;
    regex::Captures caps;
    // The match test and the capturing search are separate calls, and both must give the row's
    // answer.
    EXPECT_EQ(re->find(c.text, caps), c.matches) << c.pattern << " on " << c.text;
  }
}

TEST(BuiltinDialect, RefusesWhatItDoesNotSupport) {
  // Refused here are set operations and nested sets inside a class, lookbehind and
  // back-references, besides the unclosed group.
  const char* bad[] = {"(abc", "[a-z&&[^aeiou]]", "[a-z--[aeiou]]", "[a~~b]", "[a[bc]]", R"((?<=a)b)", R"((a)\1)"};
  for (const char* p : bad) EXPECT_FALSE(regex::Regex::compile(p).has_value()) << p;
  // The whole error text is compared: the reason, then a colon and the pattern. The file search
  // puts its own prefix before this text, so a change of wording shows there too.
  EXPECT_EQ(regex::Regex::compile("(abc").error(), "missing ): (abc");
}

TEST(BuiltinDialect, NestingIsLimitedTo250) {
  // nested(2) gives "((a))", so n is the depth of the groups.
  auto nested = [](int n) { return std::string(n, '(') + "a" + std::string(n, ')'); };
  EXPECT_TRUE(regex::Regex::compile(nested(250)).has_value());
  auto r = regex::Regex::compile(nested(251));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("250"), std::string::npos);
}

TEST(BuiltinDialect, CapturesAreByteSpansWithNames) {
  auto re = regex::Regex::compile(R"((?<first>a)|(b)(c)?)");
  ASSERT_TRUE(re);
  // Three groups and the whole match at index 0 make four.
  ASSERT_EQ(re->captures_len(), 4u);
  EXPECT_EQ(re->capture_names()[0], std::nullopt);
  EXPECT_EQ(re->capture_names()[1], "first");
  EXPECT_EQ(re->capture_names()[2], std::nullopt);
  // The "ñ" takes two bytes, so the b spans bytes 2 to 3, not 1 to 2.
  std::string text = "ñb";
  regex::Captures caps;
  ASSERT_TRUE(re->find(text, caps));
  EXPECT_EQ(caps.start(0), 2u);
  EXPECT_EQ(caps.end(0), 3u);
  EXPECT_FALSE(caps.matched(1));
  EXPECT_TRUE(caps.matched(2));
  EXPECT_FALSE(caps.matched(3));
  EXPECT_EQ(caps.text(text, 2), "b");

  auto empty = regex::Regex::compile("(x?)");
  regex::Captures e;
  // A default string_view has a null data pointer besides its zero length, and a match at offset 0
  // must still be reported.
  ASSERT_TRUE(empty->find(std::string_view{}, e));
  EXPECT_TRUE(e.matched(1));  // an empty group that took part is not "absent"
  EXPECT_EQ(e.start(1), 0u);

  // Word-boundary patterns go through the second matcher: same spans.
  auto words = regex::Regex::compile(R"(\b(?<w>b)\b)");
  ASSERT_TRUE(words->find("ñ b", caps));
  EXPECT_EQ(caps.start(1), 3u);
  EXPECT_EQ(words->capture_names()[1], "w");
  auto span = words->find_span("b", 0);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->second, 1u);
}

TEST(BuiltinDialect, BacktrackingPatternsStillGetTheirGroups) {
  // Exponential for a backtracking matcher; the answer must still come.
  auto re = regex::Regex::compile(R"(^((a|aa)+)(b)?c$)");
  ASSERT_TRUE(re);
  // Sixty a's can be split into "a" and "aa" in a number of ways that grows exponentially, and the
  // "!" after the c rules out each of them only at the end.
  std::string text(60, 'a');
  regex::Captures caps;
  // The failing search is repeated on one regex and one Captures object, and the good text after
  // it must still get its groups.
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(re->find(text + "c!", caps));
  std::string good = text + "bc";
  ASSERT_TRUE(re->find(good, caps));
  EXPECT_EQ(caps.text(good, 3), "b");
  EXPECT_EQ(caps.end(1), 60u);
}

TEST(BuiltinDialect, FindAtLeavesAnchorsToTheWholeText) {
  auto re = regex::Regex::compile("^a");
  regex::Captures caps;
  // The offset moves where the search begins, not where the text begins. Cutting off the first
  // byte instead would let "^" match at the a.
  EXPECT_FALSE(re->find("ba", caps, 1));
  auto any = regex::Regex::compile("a");
  ASSERT_TRUE(any->find("aba", caps, 1));
  // The span is counted from the start of the text, not from the offset 1 that was passed.
  EXPECT_EQ(caps.start(0), 2u);
}

TEST(LineBlockMode, MatchesNeverSpanLines) {
  auto re = regex::Regex::compile(R"(^b\s*c$)", {.line_block = true});
  ASSERT_TRUE(re);
  EXPECT_TRUE(re->block_exact());
  // Were \s allowed to take a line break, the match would be "b\nc" at byte 2. Kept within one
  // line, the first match is "b c" at byte 6.
  std::string block = "a\nb\nc\nb c\n";
  auto span = re->find_span(block);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 6u);
  // Patterns with \A or \b still compile in this mode but report that they are not exact on a
  // block.
  EXPECT_FALSE(regex::Regex::compile(R"(\Aa)", {.line_block = true})->block_exact());
  EXPECT_FALSE(regex::Regex::compile(R"(\ba)", {.line_block = true})->block_exact());
}

// Only a pattern whose groups PCRE2 takes and tries at the text's start
// alone is said to reject a text by its groups as soon as by its match test.
TEST(BuiltinDialect, GroupsAnchoredOnlyWhereEveryBranchStartsAtTheStart) {
  // "^ab" is false for want of a group, "^(a)|(b)" because its second branch may start anywhere,
  // and "(?m)^(a)" because "^" also matches after a line break.
  const std::pair<const char*, bool> cases[] = {
      {R"(^(\w+) (\d+))", true}, {"^(a)|^(b)", true},   {"(a) b", false},
      {"^(a)|(b)", false},         {"^ab", false},        {"(?m)^(a)", false},
  };
  for (const auto& [pattern, anchored] : cases) {
    auto re = regex::Regex::compile(pattern);
    ASSERT_TRUE(re) << pattern << ": " << re.error();
    EXPECT_EQ(re->groups_anchored(), anchored) << pattern;
  }
}

TEST(Pcre2Engine, CompilesOnceAndReusesItsMatchData) {
  auto re = regex::Pcre2Regex::compile(R"((?<=id=)(?<num>\d+)(x)?)");
  ASSERT_TRUE(re) << re.error();
  EXPECT_EQ(re->captures_len(), 3u);
  EXPECT_EQ(re->capture_names()[1], "num");
  regex::Captures caps;
  std::string a = "id=42 id=7";
  ASSERT_TRUE(*re->find(a, caps));
  EXPECT_EQ(caps.text(a, 1), "42");
  EXPECT_FALSE(caps.matched(2));
  // Byte 5 is the space after "42". The lookbehind still sees the text before the match, so the
  // next number preceded by "id=" is the 7 at byte 9.
  ASSERT_TRUE(*re->find(a, caps, 5));
  EXPECT_EQ(caps.text(a, 1), "7");
  EXPECT_FALSE(*re->is_match("id=x"));

  auto bad = regex::Pcre2Regex::compile("(abc");
  ASSERT_FALSE(bad);
  // Offset 4 is the length of the pattern: the parenthesis is missed only at its end.
  EXPECT_EQ(bad.error(), "missing closing parenthesis at offset 4");
}

TEST(Pcre2Engine, ByteModeByDefault) {
  // Without UTF mode "." is one byte, so a two-byte character needs two.
  auto bytes = regex::Pcre2Regex::compile("^..$");
  EXPECT_TRUE(*bytes->is_match("ñ"));
  auto utf = regex::Pcre2Regex::compile("^.$", {.unicode = true});
  EXPECT_TRUE(*utf->is_match("ñ"));
  auto b = regex::Pcre2Regex::compile("b", {.unicode = true});
  auto around = b->is_match("\xff b");  // invalid bytes are matched around, never an error
  ASSERT_TRUE(around);
  EXPECT_TRUE(*around);
}

}  // namespace
