// Both engines behind the one matcher interface: the block scanner and the
// built-in engine's block lines find, through any matcher, exactly the
// lines that matching each line on its own finds, take groups from the
// same matcher, and pass on an engine that gave up as an error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_model/line_blocks.hpp"
#include "line_search/block_scanner.hpp"
#include "line_search/engine_matchers.hpp"
#include "line_search/literal_finder.hpp"
#include "line_search/regex_lines.hpp"

namespace ls = line_search;

namespace {

struct Lines : ls::MatchSink {
  std::vector<std::uint64_t> numbers;
  bool on_match(std::string_view, std::uint64_t n) override {
    numbers.push_back(n);
    return true;
  }
};

std::vector<std::unique_ptr<ls::LineMatcher>> both(const std::string& pattern) {
  std::vector<std::unique_ptr<ls::LineMatcher>> out;
  auto b = ls::BuiltinLineMatcher::build(pattern);
  auto p = ls::Pcre2LineMatcher::build(pattern);
  EXPECT_TRUE(b && p) << pattern;
  if (b) out.push_back(std::move(*b));
  if (p) out.push_back(std::move(*p));
  return out;
}

file_model::line_blocks::Block block_of(const std::string& bytes, std::uint64_t first_line) {
  std::uint64_t lines = 0;
  for (char c : bytes) lines += c == '\n';
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  return {bytes, first_line, lines};
}

}  // namespace

TEST(LineMatcher, EveryMatcherAndSearcherAgreesWithLineByLineMatching) {
  std::vector<std::string> lines;
  std::string clean;
  for (int i = 0; i < 4000; ++i) {
    lines.push_back("t=" + std::to_string(i) + (i % 9 == 0 ? " ERROR [db.pool] status=503" : " INFO ok") +
                    (i % 17 == 0 ? " Stra\u00DFe" : ""));
    clean += lines.back() + "\n";
  }
  clean.pop_back();  // the last line without a break
  const char* patterns[] = {"ERROR", "status=503", "ERROR \\[([a-z.]+)\\].* status=(5\\d\\d)", "^t=1\\d\\d ",
                            "ok$", "Stra\u00DFe", "\\bINFO\\b", "(?:INFO|ERROR) ok", "t=(\\d+)0 INFO"};
  for (const char* p : patterns) {
    for (auto& m : both(p)) {
      SCOPED_TRACE(p);
      std::vector<std::uint64_t> expected;
      regex::Captures want, got;
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (*m->line_matches(lines[i])) expected.push_back(i + 1 + 100);
      ASSERT_FALSE(expected.empty());
      Lines sink;
      ls::BlockScanner scanner(*m, sink, 100);
      ASSERT_TRUE(scanner.scan(clean).value());
      EXPECT_EQ(sink.numbers, expected);
      // The groups of a matching line come from the same matcher.
      const std::string& first = lines[expected.front() - 101];
      ASSERT_TRUE(m->captures(first, got).value());
      EXPECT_EQ(got.size(), m->capture_names().size());
    }
    // The built-in engine's block lines: the same lines on a clean block,
    // counted from 0, and with their own texts.
    auto rl = ls::RegexLines::compile(p);
    ASSERT_TRUE(rl) << p;
    std::vector<std::uint64_t> found;
    auto r = rl->scan(block_of(clean, 100), [&](std::uint64_t n, std::string_view text) {
      EXPECT_EQ(text, lines[n - 100]);
      found.push_back(n + 1);
      return true;
    });
    ASSERT_TRUE(r && *r) << p;
    std::vector<std::uint64_t> expected;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (rl->matcher().line_matches(lines[i]).value()) expected.push_back(i + 101);
    EXPECT_EQ(found, expected) << p;
  }
}

// A block with "\r" or invalid bytes is matched line by line on the texts;
// case-insensitive patterns never take the exact-bytes literal path.
TEST(LineMatcher, BlockLinesMatchTheTextsOfUncleanBlocksAndFoldCase) {
  struct Case {
    std::string bytes;
    std::string pattern;
    bool case_insensitive;
    std::vector<std::pair<std::uint64_t, std::string>> hits;
  };
  const Case cases[] = {
      {"a ERROR\r\nb error\nc Error\n", "error$", true, {{0, "a ERROR"}, {1, "b error"}, {2, "c Error"}}},
      {"a ERROR\nb error\nc Error\n", "error$", true, {{0, "a ERROR"}, {1, "b error"}, {2, "c Error"}}},
      {"x\xFFy\nxy\n", "x\uFFFDy", false, {{0, "x\uFFFDy"}}},
      {"end\r\nend \r\n", "end$", false, {{0, "end"}}},
      // The pattern is its literal: lines holding it, as their texts.
      {"a timeout\r\nb\xFFtimeout\nc time out\ntimeout", "timeout", false,
       {{0, "a timeout"}, {1, "b\uFFFDtimeout"}, {3, "timeout"}}},
      // A literal with a line feed is in no single line.
      {"a\nb\na\nb\n", "a\nb", false, {}},
      // U+FFFD in a text where the bytes were invalid.
      {"ok\nbad \xC3(\n", "bad \uFFFD\\(", false, {{1, "bad \uFFFD("}}},
      {"x\n\xE2\x82 y\n", "\uFFFD y", false, {{1, "\uFFFD y"}}},
  };
  for (const auto& c : cases) {
    auto rl = ls::RegexLines::compile(c.pattern, c.case_insensitive);
    ASSERT_TRUE(rl);
    std::vector<std::pair<std::uint64_t, std::string>> got;
    auto r = rl->scan(block_of(c.bytes, 0), [&](std::uint64_t n, std::string_view t) {
      got.emplace_back(n, std::string(t));
      return true;
    });
    ASSERT_TRUE(r && *r) << c.pattern;
    EXPECT_EQ(got, c.hits) << c.pattern;
  }
}

// PCRE2 runs out of its budget on `(a+)+c` over many "a"s; the built-in
// engine has an exact fallback on ASCII text only. Through the interface,
// a matcher that gave up is an error from every searcher, never "no match".
TEST(LineMatcher, AMatcherThatGaveUpIsAnErrorNeverNoMatch) {
  const std::string as(40, 'a');
  const std::string pattern = R"(\b(a+)+c|x)";
  const std::string non_ascii = "before\n\u00E9 " + as + " x\nafter\n";
  auto pcre2 = ls::Pcre2LineMatcher::build(pattern);
  ASSERT_TRUE(pcre2);
  Lines sink;
  ls::BlockScanner scanner(**pcre2, sink, 0);
  EXPECT_FALSE(scanner.scan(non_ascii).has_value());
  regex::Captures caps;
  EXPECT_FALSE((*pcre2)->captures("\u00E9 " + as + " x", caps).has_value());

  auto builtin = ls::BuiltinLineMatcher::build(pattern);
  ASSERT_TRUE(builtin);
  Lines ascii;
  ls::BlockScanner ok(**builtin, ascii, 0);
  ASSERT_TRUE(ok.scan("before\n" + as + " x\nafter\n").value());
  EXPECT_EQ(ascii.numbers, (std::vector<std::uint64_t>{2}));
  Lines none;
  ls::BlockScanner failing(**builtin, none, 0);
  EXPECT_FALSE(failing.scan(non_ascii).has_value());
  auto rl = ls::RegexLines::compile(pattern);
  ASSERT_TRUE(rl);
  auto r = rl->scan(block_of(non_ascii, 0), [](std::uint64_t, std::string_view) { return true; });
  EXPECT_FALSE(r.has_value());
}

// A pattern holding a line feed matches no line, through either engine.
TEST(LineMatcher, ALineFeedInThePatternMatchesNoLine) {
  for (auto& m : both("a\nb")) {
    Lines sink;
    ls::BlockScanner scanner(*m, sink, 0);
    ASSERT_TRUE(scanner.scan("a\nb\nxa\nb\n").value());
    EXPECT_TRUE(sink.numbers.empty());
  }
}

// ASCII letters of a caseless needle match either case, and nothing else
// does: the bytes 0x20 away from letters ("@", "[", "`", "{", "^" and "~")
// and non-ASCII bytes stay themselves.
TEST(LiteralFinder, EitherCaseAgreesWithAFoldedSearchAtEveryOffset) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  const std::string noise = "@[`{^~ \xC3\xA9Zz09";
  for (std::string needle : {"Q", "up", "Upstream TIMEOUT", "a@b", "x{1}"}) {
    ls::LiteralFinder f(needle, true);
    const std::string want_needle = lower(needle);
    for (std::size_t size : {std::size_t{0}, std::size_t{33}, std::size_t{70}}) {
      for (std::size_t at = 0; at + needle.size() <= size; at += 3) {
        std::string hay;
        for (std::size_t k = 0; k < size; ++k) hay.push_back(noise[(k * 7 + at) % noise.size()]);
        // The needle in mixed case, and a near miss one byte 0x20 off.
        std::string mixed = needle;
        for (std::size_t k = 0; k < mixed.size(); k += 2)
          if (mixed[k] >= 'a' && mixed[k] <= 'z') mixed[k] = static_cast<char>(mixed[k] - 32);
        hay.replace(at, needle.size(), mixed);
        const std::string folded = lower(hay);
        for (std::size_t from = 0; from <= size; from += 5) {
          const std::size_t want = folded.find(want_needle, from);
          EXPECT_EQ(f.find(hay, from), want == std::string::npos ? ls::LiteralFinder::npos : want)
              << needle << " size " << size << " at " << at << " from " << from;
        }
      }
    }
  }
  ls::LiteralFinder at_sign("a@", true);
  EXPECT_EQ(at_sign.find("A`a[A@", 0), 4u);
}
