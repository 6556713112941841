#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "regex/regex.hpp"
#include "regex/regex_testing.hpp"

namespace {

using regex::testing::Groups;
using regex::testing::Inner;
using regex::testing::match_with;

bool has_boundary(const std::string& p) { return p.find("\\b") != std::string::npos || p.find("\\B") != std::string::npos; }
bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The classes mean the same whichever engine serves a call: with a group
// around the pattern (its submatches come from PCRE2), without one (RE2),
// and in the block form of the searchers.
TEST(EngineAgreement, ClassesAndBoundariesMeanTheSameOnEveryPath) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"[[:alpha:]]", "\u00E9", true},
      {"[[:alpha:]]", "7", false},
      {"[[:^alpha:]]", "\u00E9", false},
      {"[^[:alpha:]]", "\u00E9", false},
      {"[[:digit:]]", "\u0663", true},
      {"[[:upper:]]", "\u00C9", true},
      {"[[:lower:]]", "\u00C9", false},
      {"[[:space:]]", "\u3000", true},
      {"[[:punct:]]", "\u00A7", true},
      {"[[:punct:]]", "+", true},
      {"[[:word:]]", "\u203F", true},
      {"\\bx\\b", "x\u00B2", true},  // "²" is no word character: \W matches it
      {"x\\W", "x\u00B2", true},
      {"\\bcafe\u0301\\b", "cafe\u0301s", false},  // a mark belongs to its word
      {"\\bcafe\u0301\\b", "cafe\u0301 s", true},
      {"\\ba\\b", "a\u203Fb", false},  // connector punctuation is a word character
      {"\\ba\\b", "a-b", true},
      {"\\Ba", "\u00E9a", true},
      {"\\bcat\\b", "\u00E9cat", false},
      {"\\bcat\\b", "a cat", true},
  };
  for (const auto& c : cases) {
    const std::string bare = c.pattern;
    for (const std::string& p : {bare, "(" + bare + ")"}) {
      auto re = regex::Regex::compile(p);
      ASSERT_TRUE(re.has_value()) << p << ": " << re.error();
      EXPECT_EQ(re->is_match(c.text), c.matches) << p << " on " << c.text;
      regex::Captures caps;
      EXPECT_EQ(re->find(c.text, caps), c.matches) << p << " on " << c.text;
      auto block = regex::Regex::compile(p, {.line_block = true});
      ASSERT_TRUE(block.has_value());
      const std::string lines = std::string("\n") + c.text + "\n";
      auto span = block->find_span(lines);
      EXPECT_EQ(span.has_value() && span->first >= 1 && span->first <= 1 + std::strlen(c.text), c.matches)
          << p << " in a block around " << c.text;
      for (Inner inner : {Inner::re2, Inner::pcre2}) {
        if (inner == Inner::re2 && has_boundary(p) && !is_ascii(c.text)) continue;
        auto m = match_with(inner, p, {c.text});
        ASSERT_TRUE(m.has_value()) << m.error();
        EXPECT_EQ(m->front().has_value(), c.matches) << p << " on " << c.text << " by engine " << static_cast<int>(inner);
      }
    }
  }
}

// A pattern that backtracks badly: PCRE2 runs out of its budget, and the
// answer is RE2's where RE2 is exact (any submatches; word boundaries on
// ASCII text) and an error where it is not, never a silent "no match".
TEST(EngineAgreement, AGaveUpMatchFallsBackOrFails) {
  const std::string as(40, 'a');
  struct Case {
    std::string pattern;
    std::string text;
    bool error;
  };
  const Case cases[] = {
      {"\\b(a+)+c|x", as + " x", false},
      {"\\b(?:(a+)+c|x)\\b", as + " x", false},
      {"(a+)+c|x", as + " x", false},
      {"(a+)+c|(x)", as + " x", false},
      {"\\b(a+)+c|x", "\u00E9 " + as + " x", true},
  };
  for (const auto& c : cases) {
    auto re = regex::Regex::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << re.error();
    regex::Captures caps;
    for (int round = 0; round < 12; ++round) {  // past the helper's failure allowance too
      auto hit = re->try_find(c.text, caps);
      auto match = re->try_is_match(c.text);
      if (c.error) {
        ASSERT_FALSE(hit.has_value()) << c.pattern;
        EXPECT_NE(hit.error().find("word boundaries"), std::string::npos) << hit.error();
        EXPECT_FALSE(match.has_value()) << c.pattern;
        break;
      }
      ASSERT_TRUE(hit.has_value()) << c.pattern << ": " << hit.error();
      ASSERT_TRUE(*hit) << c.pattern;
      EXPECT_EQ(caps.text(c.text, 0), "x") << c.pattern;
      EXPECT_EQ(caps.start(0), c.text.size() - 1);
      ASSERT_TRUE(match.has_value() && *match) << c.pattern;
    }
  }
}

// A repeated group whose body can match empty: the inner engines read its
// last, empty pass differently, so one of them serves every call and the
// whole match of `find` (with groups) is that of `find_span`.
TEST(EngineAgreement, ARepeatedGroupGetsOneAnswer) {
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"(x)(?:\\d?|\\w)*", "x7b"},
      {"(7)(?:(?:\\d|$)?|\\w*?\\w)*", "7b"},
      {"((?:a|)*)b", "aab"},
      {"(\\w)(?:=|.*?\\s*)+\\D", "\u03C2 = x _"},
  };
  for (const auto& c : cases) {
    auto re = regex::Regex::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << c.pattern;
    regex::Captures caps;
    ASSERT_TRUE(re->find(c.text, caps)) << c.pattern;
    auto span = re->find_span(c.text);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(std::make_pair(caps.start(0), caps.end(0)), *span) << c.pattern << " on " << c.text;
    auto re2 = match_with(Inner::re2, c.pattern, {c.text});
    ASSERT_TRUE(re2.has_value());
    ASSERT_TRUE(re2->front().has_value());
    EXPECT_EQ(re2->front()->front(), *span) << c.pattern;
  }
}

// Generated patterns over generated lines: RE2 and PCRE2 (and the engine
// that picks between them) give the same lines and the same spans. A
// longer run of the same comparison is in bench/.
TEST(EngineAgreement, GeneratedPatternsGiveTheSameSpansOnBothEngines) {
  std::mt19937 rng(20261229);
  std::size_t compared = 0;
  for (int i = 0; i < 250; ++i) {
    const std::string p = regex::testing::random_pattern(rng);
    std::vector<std::string> lines;
    for (int j = 0; j < 40; ++j) lines.push_back(regex::testing::random_line(rng));
    auto diff = regex::testing::disagreement(p, lines, i % 4 == 3, compared);
    ASSERT_FALSE(diff.has_value()) << *diff;
  }
  EXPECT_GT(compared, 8000u);
}

}  // namespace
