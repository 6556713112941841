// Discovery over small fixtures: the exact proposals, their order, the
// intake rules, the regex builder's names and the JSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/pcre2_regex.hpp"
#include "regex/regex.hpp"
#include "regex_analysis/discovery/discover.hpp"
#include "regex_analysis/discovery/sig_regex.hpp"

namespace {

using namespace regex_analysis::discovery;

std::string regex_of(const std::string& line) {
  auto r = discover_patterns({line}, 10, 1, 10);
  return r.empty() ? std::string("<none>") : r.front().regex;
}

TEST(Discover, SmallFixtureGivesItsExactProposal) {
  const auto r = discover_patterns({"GET /a.html 200", "GET /b 404\r\n", "GET /c.css 200", "noise line here"}, 50000, 3, 200);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].serialize(),
            R"({"regex":"^GET\\s+(?P<file>[/\\\\~][\\w/\\\\.~_-]+)\\s+(?P<n>\\d+)$","example":"GET /a.html 200",)"
            R"("count":3,"confidence":1.0,"sigParts":["L:GET","S","V:dirpath","S","V:int"],"isMerged":false})");
}

TEST(Discover, NamesFollowTheLiteralBefore) {
  EXPECT_EQ(regex_of("port 80 443"), "^port\\s+(?P<port>\\d+)\\s+(?P<port2>\\d+)$");
  EXPECT_EQ(regex_of("size 1 size 2"), "^size\\s+(?P<len>\\d+)\\s+size\\s+(?P<len2>\\d+)$");
  EXPECT_EQ(regex_of("a=1"), "^a\\=(?P<n>\\d+)$");
  EXPECT_EQ(regex_of("took 1.5 ms"), "^took\\s+(?P<time>\\d+(?:\\.\\d+)?)\\s+ms$");
  EXPECT_EQ(regex_of("a b c 1.5"), "^a\\s+b\\s+c\\s+(?P<val>\\d+(?:\\.\\d+)?)$");
  EXPECT_EQ(regex_of("at 0x7ff"), "^at\\s+(?P<addr>0[xX][0-9A-Fa-f]+)$");
  EXPECT_EQ(regex_of("export 5"), "^export\\s+(?P<port>\\d+)$");
  EXPECT_EQ(regex_of("buflen 5"), "^buflen\\s+(?P<len>\\d+)$");
  EXPECT_EQ(regex_of("port=8080"), "^port\\=(?P<n>\\d+)$");
  // UTF-8 literals stay whole characters in the pattern.
  EXPECT_EQ(regex_of("Größe 42"), "^Größe\\s+(?P<n>\\d+)$");
  EXPECT_EQ(sig_to_regex_inner({}, false), "^$");
  EXPECT_EQ(sig_to_regex_inner({}, true), "^");
}

TEST(Discover, ConfidenceCountsMatchingExamples) {
  auto r = discover_patterns({"x 0x", "x 0x1f", "x 0x2"}, 100, 1, 10);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].count, 3u);
  EXPECT_FLOAT_EQ(r[0].confidence, 2.0f / 3.0f);
  EXPECT_NE(r[0].serialize().find("\"confidence\":0.6666667,"), std::string::npos);
}

TEST(Discover, IntakeRules) {
  std::vector<std::string> twelve(12, "job done 7");
  auto r = discover_patterns(twelve, 100, 3, 10);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].count, 12u);

  // 4,001 bytes: neither counted nor grouped; 4,000 bytes: grouped.
  const std::string big = "w " + std::string(3998, 'a');
  EXPECT_EQ(discover_patterns({big + "a"}, 10, 1, 10).size(), 0u);
  EXPECT_EQ(discover_patterns({big}, 10, 1, 10).size(), 1u);

  // An all-number line uses up one of max_lines; an empty line does not.
  EXPECT_EQ(discover_patterns({"", "1 2", "k 1", "k 2"}, 2, 1, 10).at(0).count, 1u);
  EXPECT_TRUE(discover_patterns({"k 1", "k 2"}, 0, 1, 10).empty());
  EXPECT_TRUE(discover_patterns({"k 1", "k 2"}, 10, 3, 10).empty());
  EXPECT_TRUE(discover_patterns({"k 1", "k 2"}, 10, 1, 0).empty());
}

TEST(Discover, RankedByKeyThenScore) {
  auto r = discover_patterns({"INFO a 1", "ERROR x 1", "ERROR x 1.5", "42 start", "ERROR x 2.5"}, 100, 1, 10);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].example, "42 start");     // a leading variable: empty key, first
  EXPECT_EQ(r[1].example, "ERROR x 1.5");  // key "ERROR x", score 2
  EXPECT_EQ(r[2].example, "ERROR x 1");    // key "ERROR x", score 1
  EXPECT_EQ(r[3].example, "INFO a 1");
  EXPECT_EQ(discover_patterns({"INFO a 1", "ERROR x 1", "ERROR x 1.5", "42 start", "ERROR x 2.5"}, 100, 1, 2).size(), 2u);
}

// The cut scores only the groups that can reach it; what it keeps must be
// the head of the full ranking. All groups share the empty key here, and a
// bare "0x" lowers a group's confidence so that score and count disagree.
TEST(Discover, CutKeepsTheHeadOfTheFullRanking) {
  std::vector<std::string> lines = {"zz 1", "zz 2", "zz 3"};  // key "zz": after the block
  const std::vector<std::pair<int, int>> groups = {{9, 6}, {8, 0}, {7, 2}, {6, 0}, {5, 4}, {4, 0}, {3, 3}, {2, 0}};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::string word(1, static_cast<char>('a' + g));
    for (int i = 0; i < groups[g].first; ++i)
      lines.push_back("1 " + word + (i < groups[g].second ? " 0x" : " 0x1"));
  }
  const auto full = discover_patterns(lines, 1000, 1, 1000);
  ASSERT_EQ(full.size(), 9u);
  for (std::size_t k = 0; k <= full.size(); ++k) {
    const auto cut = discover_patterns(lines, 1000, 1, k);
    ASSERT_EQ(cut.size(), k);
    for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(cut[i], full[i]) << "cut " << k << " at " << i;
  }
  EXPECT_EQ(full[0].example, "1 b 0x1");  // 8 lines, confidence 1: score 8
  EXPECT_EQ(full.back().example, "zz 1");
}

TEST(Discover, EveryPatternCompilesInBothEnginesAndMatchesItsExample) {
  const std::vector<std::string> lines = {
      "10.0.0.1 - - [12/Mar/2024:10:00:01] \"GET /index.html HTTP/1.1\" 200 512",
      "Mar 12 10:00:01 host1 sshd[4242]: Accepted password for root",
      "level=info user_id=42 took=1.5 msg=\"ok\" a<b> c&d ~e !f #g $h",
      "Größe: 42 Blöcke — fertig",
      "dump de ad be ef at 0x7ff in lib2.so C:\\Windows\\x ~/y",
  };
  for (const auto& p : discover_patterns(lines, 100, 1, 10)) {
    auto re2 = regex::Regex::compile(p.regex);
    ASSERT_TRUE(re2) << p.regex << ": " << re2.error();
    EXPECT_TRUE(re2->is_match(p.example)) << p.regex;
    EXPECT_FLOAT_EQ(p.confidence, 1.0f) << p.regex;
    auto pcre = regex::Pcre2Regex::compile(p.regex);
    ASSERT_TRUE(pcre) << p.regex << ": " << pcre.error();
    EXPECT_TRUE(pcre->is_match(p.example).value_or(false)) << p.regex;
  }
}

// An identifier with "::" is a value of kind ident, whose pattern admits no
// colon: the proposal stands, its confidence says it does not match.
TEST(Discover, ScopedIdentifiersLowerTheConfidence) {
  auto r = discover_patterns({"in net::tcp::Socket"}, 10, 1, 10);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].regex, "^in\\s+(?P<id>[A-Za-z_]\\w*)$");
  EXPECT_EQ(r[0].confidence, 0.0f);
}

}  // namespace
