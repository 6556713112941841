// Matching is per line whatever the pattern: anchors, line ends, look-around
// and text anchors hold at each line of a block, through either engine;
// the literal prefilters find exactly what a plain search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_search/block_scanner.hpp"
#include "line_search/engine_matchers.hpp"
#include "line_search/literal_finder.hpp"
#include "line_search/required_literal.hpp"

namespace rg = line_search;
namespace ls = line_search;

namespace {

// Lines count from 1, and bytes keeps the line's own ending: "a\nb\nc" has the lines {1, "a\n"},
// {2, "b\n"} and {3, "c"}.
struct Hit {
  std::uint64_t line;
  std::string bytes;
  bool operator==(const Hit&) const = default;
};

// PrintToString escapes control bytes, so a failure shows a stray \r or \n as text.
std::ostream& operator<<(std::ostream& os, const Hit& h) { return os << h.line << ":" << testing::PrintToString(h.bytes); }

struct Collect : ls::MatchSink {
  std::vector<Hit> hits;
  // The largest size_t, a count no search here reaches, so by default the sink asks for more after
  // each hit.
  std::size_t stop_after = static_cast<std::size_t>(-1);
  bool on_match(std::string_view line, std::uint64_t n) override {
    hits.push_back({n, std::string(line)});
    // True asks for the next line. With stop_after at 2, the first hit gives 1 < 2 and goes on;
    // the second gives 2 < 2 and stops, with both hits kept.
    return hits.size() < stop_after;
  }
};

enum class Engine { Builtin, Pcre2 };

// A pattern that does not compile is recorded as a failure and gives a null pointer, which search
// answers with no hits.
std::unique_ptr<rg::LineMatcher> matcher(Engine e, const std::string& pattern) {
  if (e == Engine::Builtin) {
    auto m = rg::BuiltinLineMatcher::build(pattern);
    EXPECT_TRUE(m) << pattern;
    return m ? std::move(*m) : nullptr;
  }
  auto m = rg::Pcre2LineMatcher::build(pattern);
  EXPECT_TRUE(m) << pattern;
  return m ? std::move(*m) : nullptr;
}

// The whole text scanned as one block of lines.
std::vector<Hit> search(Engine e, const std::string& content, const std::string& pattern, Collect sink = {}) {
  auto m = matcher(e, pattern);
  if (!m) return {};
  ls::BlockScanner scanner(*m, sink, 0);
  auto r = scanner.scan(content);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return sink.hits;
}

struct Case {
  const char* name;
  std::string content;
  std::string pattern;
  std::vector<Hit> hits;
};

TEST(PerLineSearch, FindsTheLinesBothEnginesAgreeOn) {
  const std::string long_line = std::string(3 * ls::kSearchBlockBytes, 'x') + "needle";
  std::string spanning;
  for (int i = 0; i < 3000; ++i) spanning += "a\nb\n";
  spanning += "a b\n";
  // In the read block case, the z run and its line feed fill kSearchBlockBytes - 2 bytes, so "a"
  // and "b" are the last two bytes of that size and "cd" falls beyond it. "\xFF" and "b" are
  // separate strings because a hex escape would take the b as one more digit.
  const Case cases[] = {
      {"empty file", "", "a", {}},
      {"empty match on every line", "a\nb\nc", "x*", {{1, "a\n"}, {2, "b\n"}, {3, "c"}}},
      {"final line break adds no line", "a\n", "x*", {{1, "a\n"}}},
      {"last line without a break", "one\ntwo", "two", {{2, "two"}}},
      {"carriage return stays in the line", "a\r\nb\r\n", "b$", {}},
      {"carriage return can be matched", "a\r\nb\r\n", "b\\r$", {{2, "b\r\n"}}},
      {"anchors hold per line", "ab\nba\nab\n", "^a", {{1, "ab\n"}, {3, "ab\n"}}},
      {"no match across a line break", "a\nb\na b\n", "a\\s+b", {{3, "a b\n"}}},
      {"many matches across line breaks", spanning, "a\\s+b", {{6001, "a b\n"}}},
      {"line feed in the pattern never matches", "a\nb\n", "a\\nb", {}},
      {"invalid bytes are searched as bytes", "a\xFF" "b\nc\n", "b", {{1, "a\xFF" "b\n"}}},
      {"a line longer than a read block", "a\n" + long_line + "\nb\n", "needle$", {{2, long_line + "\n"}}},
      {"required literal just past a read block", std::string(ls::kSearchBlockBytes - 3, 'z') + "\nabcdef\n", "bcd",
       {{2, "abcdef\n"}}},
      {"text anchors per line", "ab\nab\n", "\\Aab\\z", {{1, "ab\n"}, {2, "ab\n"}}},
      {"word boundary per line", "cat\nconcat\n", "\\bcat", {{1, "cat\n"}}},
  };
  for (const auto& c : cases) {
    for (Engine e : {Engine::Builtin, Engine::Pcre2}) {
      EXPECT_EQ(search(e, c.content, c.pattern), c.hits) << c.name << (e == Engine::Builtin ? " (built-in)" : " (pcre2)");
    }
  }
}

TEST(PerLineSearch, Pcre2PatternsThatLookAroundAreMatchedPerLine) {
  // Each line must be matched as if nothing stood around it. In the raw block, a(?!\s) would see
  // the line feed after "a" and fail, and the atomic and possessive \s would take that line feed
  // without giving it back, so $ would fail before "b".
  const Case cases[] = {
      {"look-behind at a line start", "foo\n x foo\n", "(?<!\\s)foo", {{1, "foo\n"}}},
      {"look-ahead at a line end", "a\nb\n", "a(?!\\s)", {{1, "a\n"}}},
      {"atomic group at a line end", "a\nb\n", "a(?>\\s*)$", {{1, "a\n"}}},
      {"possessive quantifier", "a\nb\n", "a\\s*+$", {{1, "a\n"}}},
      {"look-behind value", "id=42\nid=x\n", "(?<=id=)\\d+", {{1, "id=42\n"}}},
  };
  // PCRE2 alone, since RE2 has no look-around, atomic groups or possessive quantifiers.
  for (const auto& c : cases) EXPECT_EQ(search(Engine::Pcre2, c.content, c.pattern), c.hits) << c.name;
}

// Every strategy (exact block, literal candidates, block candidates, line
// by line) agrees with matching each line on its own.
TEST(PerLineSearch, StrategiesAgreeWithLineByLineMatching) {
  std::string content;
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    std::string l = "2024-01-01 level=" + std::string(i % 7 == 0 ? "ERROR" : "INFO") + " id=" + std::to_string(i * 37 % 1000) +
                    (i % 11 == 0 ? " caf\u00E9" : "") + (i % 13 == 0 ? "\r" : "");
    lines.push_back(l);
    content += l + "\n";
  }
  const char* patterns[] = {"id=9\\d5", "ERROR", "ERROR.*id=(\\d+)", "^2024", "\\d{3}$", "caf\u00E9$",
                            "(?:INFO|ERROR) id=1", "\\bid=\\d\\b", "\\A2024.*ERROR", "=\\d\\d\\r$",
                            "[[:alpha:]]=ERROR", "=\\x45RROR id", "(?:l)evel=INFO id=\\d"};
  for (const char* p : patterns) {
    for (Engine e : {Engine::Builtin, Engine::Pcre2}) {
      auto m = matcher(e, p);
      std::vector<Hit> expected;
      // The expected lines come from the same matcher, one line at a time, so this checks how the
      // scanner finds lines and not what the pattern means.
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (*m->line_matches(lines[i])) expected.push_back({i + 1, lines[i] + "\n"});
      ASSERT_FALSE(expected.empty()) << p;
      auto got = search(e, content, p);
      EXPECT_EQ(got.size(), expected.size()) << p;
      // EXPECT_TRUE on the comparison keeps a mismatch from printing thousands of hits.
      EXPECT_TRUE(got == expected) << p << (e == Engine::Builtin ? " (built-in)" : " (pcre2)");
    }
  }
}

TEST(PerLineSearch, TheSinkCanStopTheSearch) {
  Collect sink;
  sink.stop_after = 2;
  auto hits = search(Engine::Builtin, "a\na\na\na\n", "a", sink);
  EXPECT_EQ(hits.size(), 2u);

}

// A prefilter may skip lines without the literal, so a literal that some match lacks would lose
// hits, while nullopt only gives up the shortcut. Of several runs the longer wins: " latency_ms="
// over "user=u". Two bytes are too few, so "ab(cd|ef)" gives nothing.
TEST(RequiredLiteral, OnlyTextEveryMatchMustHold) {
  struct L {
    const char* pattern;
    std::optional<std::string> literal;
  } cases[] = {
      {"slow query", "slow query"},
      {"user=(u\\d+) latency_ms=(\\d+)", " latency_ms="},
      {"abcd?", "abc"},
      {"abcd*e", "abc"},
      {"abcd{0,2}e", "abc"},
      {"abcd+e", "abcd"},
      {"ab\\.cd", "ab.cd"},
      {"caf\u00E9?x", "caf"},
      {"cat|dog", std::nullopt},
      {"(?i)error", std::nullopt},
      {"(?x)a b c d", std::nullopt},
      {"(?<n>abc)", "abc"},
      // A group there once goes on the run with the text it begins with.
      {" status=(5\\d\\d)", " status=5"},
      {"ab(?P<n>cde)f", "abcde"},
      {"x(?:abc?d)", "xab"},
      {"ab(c(d|e))", "abc"},
      {"ab(cd*e)zz", "abc"},
      {"ab(cd|ef)", std::nullopt},
      {"ab(cd)?x", std::nullopt},
      {"ab(cd)*x", std::nullopt},
      {"ab(cd){0,2}x", std::nullopt},
      {"ab(cd)+x", std::nullopt},
      {"ab(?=cd)", std::nullopt},
      {"ab(?!cd)", std::nullopt},
      {"(?<=ab)cde", "cde"},
      {"ab(?|c|d)e", std::nullopt},
      {"x(\u00E9?y)", std::nullopt},
      {"[abc]de", std::nullopt},
      {"\\d\\d\\d", std::nullopt},
      {"a\\x41bc", std::nullopt},
      {"\\x41bcdef", std::nullopt},  // the argument is not text
      {"\\x{41}bcdef", "bcdef"},
      {"\\u00E9abc", std::nullopt},
      {"\\cAbcd", "bcd"},
      {"(a)\\1234xyz", "xyz"},
      {"(?<n>a)\\k<n>xyz", "xyz"},
      {"(a)\\g{1}xyz", "xyz"},
      {"\\bfoo\\b", "foo"},
      {"abcd+?efg", "abcd"},
      {"ab\\-cd", "ab-cd"},
      {"[[:alpha:]]xyz", "xyz"},
      {"([[:digit:]])]ab", "]ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(rg::required_literal(c.pattern), c.literal) << c.pattern;
}

TEST(LiteralFinder, FindsEveryOccurrence) {
  // The needles start at 100 and 100 + 6 + 37 = 143, and "neea" is a false start near the end. For
  // the count below, each needle holds three "e"s and the tail two.
  std::string hay = std::string(100, 'a') + "needle" + std::string(37, 'e') + "needle" + "neea";
  rg::LiteralFinder f("needle");
  EXPECT_EQ(f.find(hay, 0), 100u);
  EXPECT_EQ(f.find(hay, 101), 143u);
  EXPECT_EQ(f.find(hay, 144), rg::LiteralFinder::npos);
  // Occurrences may overlap, and 1 is the last start where three bytes still fit.
  EXPECT_EQ(rg::LiteralFinder("aaa").find("aaaa", 1), 1u);
  EXPECT_EQ(rg::LiteralFinder("xyz").find("xy", 0), rg::LiteralFinder::npos);
  EXPECT_EQ(rg::count_byte(hay.data(), hay.size(), 'e'), 37u + 6u + 2u);
}

// The wide and the narrow scans hand over at 32- and 16-byte steps: every
// start offset and every place of an occurrence, including the last
// possible start, against a plain search and count.
TEST(LiteralFinder, AgreesWithAPlainSearchAtEveryOffset) {
  for (std::string needle : {"x", "ab", "upstream timeout"}) {
    rg::LiteralFinder f(needle);
    // 31 is just short of a wide step, 47 is one wide step and 15 bytes, and 100 is three and 4
    // bytes. At size 0 no needle fits, so the loop below does not run.
    for (std::size_t size : {std::size_t{0}, needle.size(), std::size_t{31}, std::size_t{47}, std::size_t{100}}) {
      for (std::size_t at = 0; at + needle.size() <= size; ++at) {
        std::string hay(size, 'a');
        hay.replace(at, needle.size(), needle);
        // Steps of 7 share no factor with 16 or 32, so the starts fall at changing places within a
        // step.
        for (std::size_t from = 0; from <= size; from += 7) {
          std::size_t want = hay.find(needle, from);
          EXPECT_EQ(f.find(hay, from), want == std::string::npos ? rg::LiteralFinder::npos : want)
              << needle << " size " << size << " at " << at << " from " << from;
        }
      }
    }
  }
  // More than 255 rounds of the byte counters, with an uneven tail.
  std::string text;
  for (std::size_t i = 0; i < 20000 + 13; ++i) text.push_back(i % 3 == 0 ? '\n' : 'z');
  // 8160 is 255 rounds of 32 bytes, the most a one-byte counter can hold at one per round. The
  // whole text is 20013 bytes: 625 rounds and a tail of 13.
  for (std::size_t n : {std::size_t{0}, std::size_t{31}, std::size_t{33}, std::size_t{8160}, text.size()})
    EXPECT_EQ(rg::count_byte(text.data(), n, '\n'), static_cast<std::size_t>(std::count(text.begin(), text.begin() + n, '\n')))
        << n;
}

}  // namespace
