// The capture statistics and node sampling through the dispatcher, on
// nodes whose rows are set directly: which texts read as numbers, the
// infinite and not-a-number values left out, the rounding and percentile rules, the
// most frequent values, and the evenly spaced sample of a node.
#include <gtest/gtest.h>

#include <cmath>

#include "command_layer/shared_state.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace mcp_inspection_test {
namespace {

using Json = nlohmann::json;
namespace model = regex_analysis::model;

// Builds search nodes by hand in a session, runs the inspection tools on them by name, and checks
// the JSON they answer. SetUp gives the registries and the test the same sessions object, so a
// node written straight into the tree is the one the tool reads. node_with fills a node without
// running a search, call adds the session id and unwraps the answer, and stats joins the two for
// the numeric tool. A tool's refusal reaches the test as the error side of std::expected.
struct Inspect : ::testing::Test {
  command_layer::SharedState registries;
  std::shared_ptr<regex_analysis::session::SharedSessions> sessions =
      std::make_shared<regex_analysis::session::SharedSessions>();
  mcp::tools::StatePtr state;
  std::string sid;

  void SetUp() override {
    registries.put(sessions);
    state = std::make_shared<const mcp::McpState>(mcp::McpState::create(registries, nullptr, 4242, "t", false));
    *state->llm_history_enabled->lock_even_if_poisoned() = false;
    sid = (*sessions->lock())->create_session("file_1");
  }
  // A node "(v)" whose rows capture the given values as group 1.
  std::string node_with(const std::vector<std::string>& values) {
    // The guard is held until this function returns, so the node gets its rows and state in one
    // locked stretch, and it is released before call() starts the tool.
    auto lock = sessions->lock();
    auto& tree = (*lock)->get_session(sid)->tree;
    // The pattern is not run here. It gives group 1 the name v, so the tests can ask for the same
    // value as "1", "$1" or "v".
    auto id = *tree.add_node("root", "(?P<v>.*)", "", model::SearchType::pcre2);
    std::vector<model::ResultLine> rows;
    for (std::size_t i = 0; i < values.size(); ++i) {
      model::ResultLine row;
      // Counting from 0 makes a row's line number equal to its value's index, which the sampling
      // test relies on.
      row.lineNumber = i;
      row.displayText = "row " + values[i];
      // Slot 0 repeats the display text and slot 1 holds the bare value, so group 1 yields "10"
      // and not "row 10". displayText has to be set before it is copied here.
      row.captures = {row.displayText, values[i]};
      rows.push_back(std::move(row));
    }
    tree.node(id)->set_rows(std::move(rows));
    tree.node(id)->state = model::NodeState::success;
    return id;
  }
  // args is a copy, so adding the session id leaves the caller's object alone. The tool's answer
  // is JSON printed inside the first content item's text, hence the second parse.
  std::expected<Json, std::string> call(const std::string& name, Json args) {
    args["session_id"] = sid;
    auto r = mcp::tools::call_tool_by_name(state, name, args);
    if (!r) return std::unexpected(r.error());
    return Json::parse((*r)["content"][0]["text"].get<std::string>());
  }
  Json stats(const std::vector<std::string>& values) {
    auto r = call("get_numeric_stats", {{"node_id", node_with(values)}, {"capture_ref", "$1"}});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }
};

TEST_F(Inspect, TextsReadAsDecimalThenAsHex) {
  // An empty number means the text must be refused. Decimal wins where both readings fit: "1e3" is
  // 1000, while "0x1e3" is 483 and "ff", with no decimal reading, is 255. A minus sign is accepted
  // after the prefix ("0x-10" is -16) but not before it. Sixteen F digits do not fit a signed
  // 64-bit integer; 0x7FFFFFFFFFFFFFFF does, and is compared after rounding to a double.
  struct Case {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {"10", 10},           {"+10", 10},        {" 10 ", 10},      {"\u00a010\u2003", 10}, {"1e3", 1000},
      {"0x1e3", 483},       {"ff", 255},        {"0xFF", 255},     {"0x-10", -16},         {"-2.5", -2.5},
      {".5", 0.5},          {"0X0x1F", {}},     {"-0x10", {}},     {"1,234", {}},          {"12 ms", {}},
      {"0xFFFFFFFFFFFFFFFF", {}}, {"0x7FFFFFFFFFFFFFFF", 9223372036854775807.0}, {"", {}}, {"0x", {}},
  };
  for (const auto& c : cases) {
    // A new node per case holds a single row, so count must be 1 and min is the parsed number
    // itself.
    auto r = call("get_numeric_stats", {{"node_id", node_with({c.text})}, {"capture_ref", "1"}});
    if (!c.number) {
      ASSERT_FALSE(r) << c.text;
      // The message repeats the capture reference as the caller wrote it: '1' here, '$1' where the
      // later test asks that way.
      EXPECT_TRUE(r.error().starts_with("No numeric values found for capture '1' on node")) << r.error();
      continue;
    }
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ((*r)["count"], 1) << c.text;
    EXPECT_EQ((*r)["min"].get<double>(), *c.number) << c.text;
  }
}

TEST_F(Inspect, StatisticsRoundAndPickByNearestRank) {
  Json four = stats({"1", "2", "3", "4"});
  EXPECT_EQ(four["mean"], 2.5);
  // The squared distances from 2.5 add up to 5; 5 / 4 = 1.25, whose root is 1.118. Dividing by 3
  // would give 1.291.
  EXPECT_EQ(four["stddev"], 1.118);  // population, not 1.291
  // The expected ranks match p * (n - 1) rounded to the nearest index, halves upward: for n = 4,
  // p25 gives 0.75, so index 1 and value 2, and p50 gives 1.5, so index 2 and value 3. No value is
  // interpolated.
  EXPECT_EQ(std::vector<double>({four["p25"], four["p50"], four["p75"], four["p95"], four["p99"]}),
            std::vector<double>({2, 3, 3, 4, 4}));
  // Given in descending order, so p25 = 10 holds only if the values are sorted first.
  Json two = stats({"20", "10"});
  EXPECT_EQ(std::vector<double>({two["p25"], two["p50"], two["p99"]}), std::vector<double>({10, 20, 20}));
  Json three = stats({"1", "1", "2"});
  EXPECT_EQ(three["mean"], 1.333);
  EXPECT_EQ(three["stddev"], 0.471);
  Json one = stats({"7"});
  EXPECT_EQ(one["stddev"], 0.0);
  EXPECT_EQ(one["p99"], 7.0);
  EXPECT_FALSE(one.contains("non_finite_left_out"));
}

TEST_F(Inspect, InfiniteAndNotANumberValuesAreLeftOutAndCounted) {
  // Wherever they stand, the figures are those of the finite values 0..3.
  struct Case {
    std::vector<std::string> values;
    // 0 means the answer must not carry the count at all, rather than carry a zero.
    int left_out;
  } cases[] = {
      {{"nan", "3", "1", "2", "NaN", "0"}, 2},
      {{"3", "inf", "0", "-Infinity", "1", "2"}, 2},
      {{"1e400", "0", "1", "2", "3"}, 1},  // out of range: infinite
      {{"0", "1", "2", "3"}, 0},
  };
  for (const auto& c : cases) {
    Json s = stats(c.values);
    const std::string what = s.dump();
    EXPECT_EQ(s["count"], 4) << what;
    EXPECT_EQ(s["min"], 0.0) << what;
    EXPECT_EQ(s["max"], 3.0) << what;
    EXPECT_EQ(s["mean"], 1.5) << what;
    EXPECT_EQ(s["stddev"], 1.118) << what;
    EXPECT_EQ(std::vector<double>({s["p25"], s["p50"], s["p75"], s["p99"]}), std::vector<double>({1, 2, 2, 3})) << what;
    if (c.left_out) {
      EXPECT_EQ(s["non_finite_left_out"], c.left_out) << what;
    } else {
      EXPECT_FALSE(s.contains("non_finite_left_out")) << what;
    }
  }
  // "x" is not a number in the first place, so three rows give a count of 2 left out. With no
  // finite value remaining, the call fails instead of answering empty statistics.
  auto none = call("get_numeric_stats", {{"node_id", node_with({"inf", "nan", "x"})}, {"capture_ref", "$1"}});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("No numeric values found for capture '$1' on node")) << none.error();
  EXPECT_TRUE(none.error().ends_with("(2 values that are infinite or not a number were left out.)")) << none.error();
}

TEST_F(Inspect, UniqueValuesCountExactTextsMostFrequentFirst) {
  // Six distinct texts, of which the empty one is not counted, hence 5 below. It still counts as a
  // row, so total_rows stays 9. "a " and "A" stay apart from "a", which keeps its count at 3.
  const auto id = node_with({"a", "b", "a", "c", "a", "b", "", "a ", "A"});
  auto r = call("get_unique_values", {{"node_id", id}, {"capture_ref", "v"}, {"limit", 2}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["total_rows"], 9);
  EXPECT_EQ((*r)["unique_values"], 5);
  EXPECT_EQ((*r)["showing"], 2);
  EXPECT_EQ((*r)["top_values"], Json::parse(R"([{"count":3,"value":"a"},{"count":2,"value":"b"}])"));
  // A limit sent as a string does not fail the call; the list then holds the five values there
  // are.
  auto fifty = call("get_unique_values", {{"node_id", id}, {"capture_ref", "v"}, {"limit", "10"}});
  ASSERT_TRUE(fifty);
  EXPECT_EQ((*fifty)["showing"], 5);
}

TEST_F(Inspect, NodeSamplesAreEvenlySpacedOrTakenFromTheEnds) {
  std::vector<std::string> values;
  for (int i = 0; i < 10; ++i) values.push_back(std::to_string(i));
  const auto id = node_with(values);
  auto lines = [&](Json args) {
    args["node_id"] = id;
    auto r = call("sample_results", args);
    EXPECT_TRUE(r) << r.error();
    std::vector<std::uint64_t> out;
    for (const auto& s : (*r)["samples"]) out.push_back(s["line_number"]);
    return out;
  };
  // 10 rows / 3 samples gives a step of 3 after rounding down, so the picks are 0, 3 and 6 and the
  // last row is not reached.
  EXPECT_EQ(lines({{"count", 3}}), (std::vector<std::uint64_t>{0, 3, 6}));
  EXPECT_EQ(lines({{"count", 3}, {"mode", "last"}}), (std::vector<std::uint64_t>{7, 8, 9}));
  // An unknown mode falls back to the first rows instead of being refused.
  EXPECT_EQ(lines({{"count", 3}, {"mode", "other"}}), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(lines({{"count", 2}, {"mode", "sequential"}, {"offset", 8}}), (std::vector<std::uint64_t>{8, 9}));
  // An offset past the last row is an empty sample, not an error.
  EXPECT_EQ(lines({{"count", 2}, {"mode", "sequential"}, {"offset", 100}}), (std::vector<std::uint64_t>{}));
  // A negative count neither fails nor empties the sample: the ten rows come back.
  EXPECT_EQ(lines({{"count", -1}}).size(), 10u);
  EXPECT_EQ(lines({{"contains", "   "}}).size(), 10u) << "a blank filter is one empty term";
  // Brackets and quotes are stripped to give the terms "row 1" and "row". A row must contain both,
  // which leaves row 1.
  EXPECT_EQ(lines({{"contains", "[row 1, 'row']"}}), (std::vector<std::uint64_t>{1})) << "a list written loosely";
  // The number 5 is skipped because it is not a string; were it a term, "row 9" would not match.
  EXPECT_EQ(lines({{"contains", Json::array({"row", 5, "9"})}}), (std::vector<std::uint64_t>{9}));
}

}  // namespace
}  // namespace mcp_inspection_test
