// Merging chosen proposals and automatic merging of neighbours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex_analysis/discovery/merge.hpp"

namespace {

using namespace regex_analysis::discovery;
using Keys = std::vector<std::string>;

// Checks how several proposals become one, both when the caller picks them and when neighbours in
// a ranked list are joined automatically. A merge compares the inputs position by position, keeps
// the part they share and ends the regex with `.*` where a single proposal ends with `$`. Counts
// add up and the first input's example is kept. Inputs without a shared structure give no result.
TEST(Merge, UserLoggedInAndOut) {
  auto r = merge_patterns({{{"L:user", "S", "V:ident", "S", "L:logged", "S", "L:in"}, 3, "user alice logged in"},
                           {{"L:user", "S", "V:ident", "S", "L:logged", "S", "L:out"}, 4, "user bob logged out"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->serialize(),
            R"({"regex":"^user\\s+(?P<id>[A-Za-z_]\\w*)\\s+logged\\s+(?P<id2>[A-Za-z_]\\w*).*",)"
            R"("example":"user alice logged in","count":7,"confidence":1.0,)"
            R"("sigParts":["L:user","S","V:ident","S","L:logged","S","V:ident"],"isMerged":true})");
}

TEST(Merge, GetAndPostShareNoStructure) {
  auto r = merge_patterns({{{"L:GET", "S", "V:dirpath", "S", "V:int"}, 1, "GET /a 200"},
                           {{"L:POST", "S", "V:dirpath", "S", "V:int"}, 1, "POST /b 404"}});
  EXPECT_FALSE(r);
  EXPECT_STREQ(kNoCommonStructure,
               "The selected patterns share no common structure in their example lines \xE2\x80\x94 try selecting "
               "patterns whose example lines start with the same tokens (e.g. same keyword, identifier, or "
               "punctuation sequence)");
}

// An input may come with empty keys; the structure is then taken from its example line.
struct MergeCase {
  std::vector<MergeInput> in;
  std::string regex;
};

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, Regex) {
  auto r = merge_patterns(GetParam().in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->regex, GetParam().regex);
}

// Traced: `id 5 done` and `id 7` share `id`, a space and an integer, and `.*` covers the rest.
// `GET 1` and `GET 2.5` differ in number kind, so the pattern stops at `GET` and drops the space
// before the mismatch too. The key "bogus" lies beyond the shorter input and has no effect.
INSTANTIATE_TEST_SUITE_P(
    Stages, MergeCases,
    ::testing::Values(MergeCase{{{{}, 1, "id 5 done"}, {{}, 1, "id 7"}}, "^id\\s+(?P<n>\\d+).*"},
                      MergeCase{{{{"V:dirpath", "S", "L:x"}, 1, "/a x"}, {{"V:dirpath", "S", "L:x", "bogus"}, 1, "/b x"}},
                                "^(?P<file>[/\\\\~][\\w/\\\\.~_-]+)\\s+x.*"},
                      MergeCase{{{{}, 1, "GET 1"}, {{}, 1, "GET 2.5"}}, "^GET.*"},
                      MergeCase{{{{}, 1, "error x"}, {{}, 1, "warn y"}},
                                "^(?P<id>[A-Za-z_]\\w*)\\s+(?P<id2>[A-Za-z_]\\w*).*"},
                      MergeCase{{{{}, 1, "  a 1"}, {{}, 1, "  a 2"}}, "^\\s+a\\s+(?P<n>\\d+).*"}));

TEST(Merge, FewerThanTwoInputs) {
  EXPECT_FALSE(merge_patterns({}));
  EXPECT_FALSE(merge_patterns({{{"L:a"}, 1, "a"}}));
}

// Count and confidence are fixed, so sums are easy to follow. Short regexes such as "a" serve as
// marks that show whether a proposal came through unmerged.
PatternResult proposal(Keys keys, std::string example, std::string regex) {
  PatternResult p;
  p.regex = std::move(regex);
  p.example = std::move(example);
  p.count = 2;
  p.confidence = 0.5f;
  p.sigParts = std::move(keys);
  return p;
}

// The anchor is the literal `ERROR`, which the first three share at index 0; `INFO` has another
// and must come out unchanged.
TEST(AutoMerge, MergesNeighboursWithTheSameAnchor) {
  auto c = proposal({"L:INFO", "S", "V:int"}, "INFO 1", "^INFO\\s+(?P<n>\\d+)$");
  auto out = auto_merge_patterns({proposal({"L:ERROR", "S", "V:int"}, "ERROR 1", "a"),
                                  proposal({"L:ERROR", "S", "V:float"}, "ERROR 2.5", "b"),
                                  proposal({"L:ERROR", "S", "V:int", "S", "L:x"}, "ERROR 3 x", "c"), c});
  ASSERT_EQ(out.size(), 2u);
  // A and B give "^ERROR.*"; the pass stays there and merges C as well.
  EXPECT_EQ(out[0].regex, "^ERROR\\s+(?P<n>\\d+).*");
  // Three proposals of 2 each. The integer is back in the regex because the kept example `ERROR 1`
  // and `ERROR 3 x` agree on it.
  EXPECT_EQ(out[0].count, 6u);
  EXPECT_TRUE(out[0].isMerged);
  EXPECT_EQ(out[1], c);
}

// `ERROR` stands at index 1 in a and 0 in b, and `a` at 0 in c and 1 in d. The shared words alone
// do not join them, so the list comes back as it was, in order.
TEST(AutoMerge, AnchorsMustStandAtTheSameIndex) {
  auto a = proposal({"L:[", "L:ERROR", "S", "V:int"}, "[ERROR 1", "a");
  auto b = proposal({"L:ERROR", "S", "V:int"}, "ERROR 1", "b");
  auto c = proposal({"L:a", "S", "V:int"}, "a 1", "c");
  // `L::` is the literal key for a colon: the prefix `L:` followed by the text `:`.
  auto d = proposal({"L::", "L:a", "S", "V:int"}, ":a 1", "d");
  auto out = auto_merge_patterns({a, b, c, d});
  EXPECT_EQ(out, (std::vector<PatternResult>{a, b, c, d}));
}

}  // namespace
