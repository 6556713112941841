// Sampling, normalisation, positional patterns, clustering and the tree's
// notes of suggested searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex_analysis/discovery/cluster_lines.hpp"
#include "regex_analysis/discovery/normalise.hpp"
#include "regex_analysis/discovery/positional_pattern.hpp"
#include "regex_analysis/discovery/sample_lines.hpp"
#include "regex_analysis/discovery/suggest_tree.hpp"

namespace {

using namespace regex_analysis::discovery::suggest;

// Follows sample lines on their way to a tree of suggested searches. Seeded sampling picks the
// lines, normalising makes tokens that differ only in numbers equal, and clustering groups the
// lines by the first position where they still differ. Each cluster gets a regex built position by
// position, with capture names drawn from a pool that keeps them unique. The last tests check the
// assembled tree, whose depth and width limits shrink as the input grows.
TEST(SampleRng, FirstValuesForSeedOne) {
  // The seeded picks in the next test depend on this sequence, so a change to the generator breaks
  // both.
  SampleRng rng(1);
  EXPECT_EQ(rng.next(), 0xEA44C41Cu);
  EXPECT_EQ(rng.next(), 0x5C3EC73Fu);
  EXPECT_EQ(rng.next(), 0xC8C8C9EEu);
}

TEST(SampleLines, RandomAndSliceModes) {
  using V = std::vector<std::uint64_t>;
  // The arguments are the total, the start, the length, the random count and the seed. Random
  // picks are distinct and come back in ascending order.
  EXPECT_EQ(sample_indices(10, 0, 0, 3, 1u), (V{3, 7, 9}));
  EXPECT_EQ(sample_indices(10, 0, 0, 3, 42u), (V{5, 7, 9}));
  // Asking for 9 of 4 gives all 4 and no repeats.
  EXPECT_EQ(sample_indices(4, 0, 0, 9, 5u), (V{0, 1, 2, 3}));
  EXPECT_EQ(sample_indices(0, 0, 0, 3, 5u), V{});
  // With a random count of 0 the call takes a slice, and a length of 0 means up to the end: 25 -
  // 10 = 15.
  EXPECT_EQ(sample_indices(25, 10, 0, 0, std::nullopt).size(), 15u);
  EXPECT_EQ(sample_indices(25, 10, 0, 0, std::nullopt).front(), 10u);
  EXPECT_EQ(sample_indices(25, 20, 3, 0, std::nullopt), (V{20, 21, 22}));
  // The slice is cut off at the total, and a start beyond it, as in the next check, gives nothing.
  EXPECT_EQ(sample_indices(25, 24, 3, 0, std::nullopt), (V{24}));
  EXPECT_EQ(sample_indices(25, 30, 0, 0, std::nullopt), V{});
  std::vector<regex_analysis::model::ResultLine> rows(3);
  rows[0].displayText = "a";
  rows[1].displayText = "b";
  rows[2].displayText = "c";
  EXPECT_EQ(sample_lines(rows, 1, 0, 0, std::nullopt), (std::vector<std::string>{"b", "c"}));
}

TEST(Normalise, Tokens) {
  // The longest number form wins at each place: `ver1.2.3` reads `1.2` as a float and then `3` as
  // an integer. A dot with no digit after it stays text, as in `12.`, and so does a minus sign.
  // `0x` without a hex digit is the integer 0 followed by `x`.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"404", "{INT}"},   {"3.14", "{FLOAT}"},  {"0x1F", "{HEX}"},         {"0X_ab", "{HEX}"},  {"[42]", "[{INT}]"},
      {"[1.5]", "[{FLOAT}]"}, {"-7", "-{INT}"}, {"12:30", "{INT}:{INT}"}, {"12.", "{INT}."},
      {"ver1.2.3", "ver{FLOAT}.{INT}"}, {"0x1G", "{HEX}G"}, {"0x", "{INT}x"}, {"[]", "[]"}, {"Größe", "Größe"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(normalise_token(in), out) << in;
}

TEST(Positional, Patterns) {
  using P = std::pair<std::string, std::string>;
  // A single line has nothing to vary, so each token is escaped and kept as a literal. The
  // optional `tail` lets longer lines match.
  EXPECT_EQ(build_positional_pattern({"a.b x(1)"}), (P{"^a\\.b\\s+x\\(1\\)(?:\\s+(?P<tail>.+))?$", "a.b x(1)"}));
  // `x` and `y` have nothing in common, so the last position gets no part of its own and is left
  // to `tail`.
  EXPECT_EQ(build_positional_pattern({"ERROR 17 x", "ERROR 42 y"}),
            (P{"^ERROR\\s+(?P<num>\\d+)(?:\\s+(?P<tail>.+))?$", "ERROR [+1 cap]"}));
  // Without any literal the summary falls back to a token count. The second number is named
  // `num_2`, as a regex cannot use one group name twice.
  EXPECT_EQ(build_positional_pattern({"17 3.5", "42 6.25"}),
            (P{"^(?P<num>\\d+)\\s+(?P<num_2>\\d+\\.\\d+)(?:\\s+(?P<tail>.+))?$", "2 token(s) [+2 cap]"}));
  EXPECT_FALSE(build_positional_pattern({}));
  // One blank line among the samples is enough to give no pattern.
  EXPECT_FALSE(build_positional_pattern({"a", "  "}));
}

TEST(Positional, LimitsAndLabels) {
  std::string a, b;
  for (int i = 0; i < 60; ++i) {
    a += "t" + std::to_string(i) + " ";
    b += "t" + std::to_string(i + 100) + " ";
  }
  auto long_lines = build_positional_pattern({a, b});
  ASSERT_TRUE(long_lines);
  EXPECT_EQ(long_lines->second, "48 token(s) [+48 cap]");  // 48 positions, the rest to `tail`
  // `t10` and `t110` share the text `t1`, yet the name has counted up to `t_48`. Digits are thus
  // left to the number and not pulled into the common prefix, which would have given other names.
  EXPECT_NE(long_lines->first.find("(?P<t_48>\\d+)(?:\\s+(?P<tail>.+))?$"), std::string::npos);
  auto seven = build_positional_pattern({"a b c d e f g 1", "a b c d e f g 2"});
  ASSERT_TRUE(seven);
  // The summary shows at most five literals, here a to e out of seven.
  EXPECT_EQ(seven->second, "a b c d e [+1 cap]");
  EXPECT_EQ(build_positional_pattern({"[12] [1]", "[7] [2]"})->first,
            "^\\[(?P<ts>\\d+)\\]\\s+\\[(?P<ts_2>\\d+)\\](?:\\s+(?P<tail>.+))?$");
}

TEST(Positional, GroupParts) {
  // Each call gets a new pool, so the expected names do not depend on the checks before them.
  auto part = [](std::vector<std::string> d) {
    NamePool pool;
    return build_token_group_pattern(d, pool);
  };
  EXPECT_EQ(part({"[12.5]", "[7.25]"}), "\\[(?P<ts>\\d+\\.\\d+)\\]");
  EXPECT_EQ(part({"0x1f", "0XAB"}), "(?P<hex>0x[0-9a-fA-F]+)");
  EXPECT_EQ(part({"id=17", "id=42"}), "id=(?P<id>\\d+)");
  // The shared text reaches into the number (`DataScale:0x`), but the prefix is cut back so that
  // the capture holds the full hex value.
  EXPECT_EQ(part({"DataScale:0x1", "DataScale:0x3"}), "DataScale:(?P<datascale>0x[0-9a-fA-F]+)");
  EXPECT_EQ(part({"1.2.3", "4.5.6"}), "\\S+");
  EXPECT_EQ(part({"a1x", "a2y"}), "\\S+");
  EXPECT_EQ(part({"ab12f", "ab3c"}), "ab(?P<ab>[0-9a-fA-F]+)");
  EXPECT_EQ(part({"user_alice", "user_bob"}), "user_(?P<user>\\w+)");
  EXPECT_EQ(part({"abc", "abcd"}), "abc(?P<abc>[0-9a-fA-F]+)");
  EXPECT_EQ(part({"0xdead_beef", "0x1"}), "(?P<hex>0x[0-9a-fA-F]+)");
  NamePool pool;
  EXPECT_EQ(build_token_group_pattern({"node-1.a", "node-2.b"}, pool), "node-\\S*");
  // The pattern above has no capture, yet building it already took `node` from this pool.
  EXPECT_EQ(alloc_name("node", pool), "node_2");
  // Nothing usable is left of the underscores, so the fallback name is used.
  EXPECT_EQ(alloc_name("__", pool), "var");
  EXPECT_EQ(alloc_name("A-B", pool), "ab");
  // Names never start with a digit: "0" would be the whole match.
  EXPECT_EQ(alloc_name("0", pool), "v0");
  EXPECT_EQ(alloc_name("404", pool), "v404");
  EXPECT_EQ(alloc_name("404", pool), "v404_2");
  EXPECT_EQ(part({"404:17", "404:42"}), "404:(?P<v404>\\d+)");
  EXPECT_EQ(derive_capture_name("a.b.c="), "c");
  EXPECT_EQ(derive_capture_name("=="), "var");
  EXPECT_EQ(derive_capture_name("[x]"), "x");
  // The letters ö and ü share their first UTF-8 byte, so a plain byte comparison would have ended
  // the prefix in the middle of a character.
  EXPECT_EQ(longest_common_prefix({"Größe", "Grün"}), "Gr");  // never half a character
}

TEST(Cluster, ShortLinesFormTheirOwnCluster) {
  // The first token is the same everywhere, so the second decides. The line `a` has no second
  // token and goes to `__SHORT__`.
  auto nodes = cluster_lines_to_nodes({"a x", "a y", "a"}, std::string("root"), 1, 24, 1);
  std::vector<std::string> keys;
  for (const auto& n : nodes) keys.push_back(n.clusterKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "__SHORT__"}));
  // 12 and 15 both normalise to `{INT}`, so no position tells the lines apart and there is nothing
  // to split.
  EXPECT_TRUE(cluster_lines_to_nodes({"took 12 ms", "took 15 ms"}, std::string("root"), 1, 24, 4).empty());
  EXPECT_TRUE(cluster_lines_to_nodes({"one line"}, std::string("root"), 1, 24, 4).empty());
}

// Below the maximum depth a cluster of max(8, 2m) lines (and fewer than all)
// is split again; one line fewer is not.
TEST(Cluster, DeeperLevelFromEightLines) {
  // The `GET` lines alternate between `a` and `b`, which gives that cluster something to split on.
  // The three `PUT` lines keep it from being the whole input.
  auto lines_with = [](int big) {
    std::vector<std::string> lines;
    for (int i = 0; i < big; ++i) lines.push_back(std::string("GET ") + (i % 2 ? "a" : "b") + " x");
    for (int i = 0; i < 3; ++i) lines.push_back("PUT c y");
    return lines;
  };
  auto eight = cluster_lines_to_nodes(lines_with(8), std::string("root"), 1, 24, 2);
  ASSERT_FALSE(eight.empty());
  EXPECT_EQ(eight[0].clusterKey, "GET");
  EXPECT_EQ(eight[0].children.size(), 2u);
  EXPECT_EQ(eight[0].children[0].parentKey, eight[0].key);
  EXPECT_EQ(eight[0].children[0].depth, 2u);
  auto seven = cluster_lines_to_nodes(lines_with(7), std::string("root"), 1, 24, 2);
  ASSERT_FALSE(seven.empty());
  EXPECT_TRUE(seven[0].children.empty());
  // The same eight lines stay unsplit when the maximum depth is already reached.
  EXPECT_TRUE(cluster_lines_to_nodes(lines_with(8), std::string("root"), 1, 24, 1)[0].children.empty());
}

TEST(Cluster, NodesCarryCheckedPatternsAndSerialKeys) {
  std::vector<std::string> lines;
  // Six different numbers still form one cluster, since the keys are compared after normalising.
  for (int i = 0; i < 6; ++i) lines.push_back("GET /a " + std::to_string(200 + i));
  for (int i = 0; i < 4; ++i) lines.push_back("POST /b " + std::to_string(i));
  auto nodes = cluster_lines_to_nodes(lines, std::string("root"), 1, 24, 4);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].clusterKey, "GET");
  EXPECT_EQ(nodes[0].clusterSize, 6u);
  EXPECT_EQ(nodes[0].searchPattern, "^GET\\s+/a\\s+(?P<num>\\d+)(?:\\s+(?P<tail>.+))?$");
  EXPECT_EQ(nodes[0].summary, "GET /a [+1 cap]");
  EXPECT_TRUE(nodes[0].patternValid);
  EXPECT_FALSE(nodes[0].patternWarn);
  EXPECT_EQ(nodes[0].sampleLines.size(), 6u);
  EXPECT_EQ(nodes[0].parentKey, "root");
  // Skips the four characters of `sug-`. The serial runs on across calls in the process, so only
  // relative values can be checked.
  const auto k0 = std::stoull(nodes[0].key.substr(4));
  EXPECT_EQ(nodes[1].key, "sug-" + std::to_string(k0 + 1));
  auto again = cluster_lines_to_nodes(lines, std::string("root"), 1, 24, 4);
  EXPECT_GT(std::stoull(again[0].key.substr(4)), k0 + 1);  // the serial never restarts
}

TEST(SuggestTree, NotesAndRoot) {
  auto empty = build_suggest_tree({});
  EXPECT_EQ(empty.notes,
            (std::vector<std::string>{
                "Built 0 suggested search node(s).  Depth 4, up to 24 branches/level.",
                "Numeric tokens normalised before clustering: DataScale:0x1 and DataScale:0x3 \xE2\x86\x92 one cluster "
                "with DataScale:(?P<datascale>0x[0-9a-fA-F]+).",
                "Named captures wrap variable fields. Open in Regex Designer to rename or tighten patterns."}));
  // The notes are put in from their own JSON dump, which saves escaping them by hand; their texts
  // are checked just above.
  EXPECT_EQ(empty.to_json().dump(),
            R"({"root":{"key":"root","parentKey":null,"depth":0,"summary":"Parent","searchPattern":"","clusterKey":"",)"
            R"("clusterSize":0,"sampleLines":[],"children":[],"patternValid":true,"patternWarn":null},"notes":[)" +
                empty.to_json()["notes"][0].dump() + "," + empty.to_json()["notes"][1].dump() + "," +
                empty.to_json()["notes"][2].dump() + R"(],"sampledLineCount":0})");

  // Identical lines give no clusters, so the count stays 0 and only the limits in the note vary.
  // 50,000 lines is exactly where the large-sample note starts; 49,999 below still gets depth 2.
  std::vector<std::string> big(50'000, "same line");
  auto large = build_suggest_tree(big);
  EXPECT_EQ(large.notes[0],
            "Built 0 suggested search node(s).  Large sample (50000 lines) \xE2\x80\x94 depth limited to 1. Run "
            "\"Suggest searches\" on any branch to go deeper.");
  // The root keeps a capped number of sample lines, while `sampledLineCount` reports the full
  // input.
  EXPECT_EQ(large.root.sampleLines.size(), 12'000u);
  EXPECT_EQ(large.sampledLineCount, 50'000u);
  EXPECT_EQ(build_suggest_tree(std::vector<std::string>(9'999, "x")).notes[0],
            "Built 0 suggested search node(s).  Depth 3, up to 24 branches/level.");
  EXPECT_EQ(build_suggest_tree(std::vector<std::string>(49'999, "x")).notes[0],
            "Built 0 suggested search node(s).  Depth 2, up to 16 branches/level.");
}

TEST(SuggestTree, CountsEveryNodeBelowTheRoot) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("GET a" + std::to_string(i % 2) + " x");
  for (int i = 0; i < 3; ++i) lines.push_back("PUT b y");
  auto t = build_suggest_tree(lines);
  // The note must count nodes at every level, so it is compared with the recursive count and not
  // with the number of top-level children.
  EXPECT_EQ(t.notes[0], "Built " + std::to_string(count_nodes(t.root.children)) +
                            " suggested search node(s).  Depth 4, up to 24 branches/level.");
  // Guards against an empty tree, for which the comparison above would also hold: `GET` and `PUT`
  // give at least two nodes.
  EXPECT_GE(count_nodes(t.root.children), 2u);
}

}  // namespace
