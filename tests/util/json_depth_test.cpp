/*
 * Checks the depth limit on JSON texts, the descriptions used in type errors and the record of
 * repeated keys. The same texts go through parse_limited and the plain parse, which have to agree
 * on what is too deep. Two small helpers build the deeply nested texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "util/json_depth.hpp"
#include "util/json_reader.hpp"

namespace {

using util::json::Json;

// With the default inner value the depth is n. An inner "[]" adds a bracket pair but no depth, as
// nothing lies inside it, and an empty inner text gives n - 1, so 129 brackets still fit a limit
// of 128.
std::string arrays(std::size_t n, const std::string& inner = "1") {
  return std::string(n, '[') + inner + std::string(n, ']');
}

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(JsonDepth, NestingDepthCountsContainersAroundTheDeepestValue) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"1", 0}, {"[]", 0}, {"{}", 0}, {"[1]", 1}, {R"({"a":[1,[2]]})", 3}, {R"([[],[[{}]]])", 3},
      {arrays(500), 500},
  };
  for (const auto& [text, depth] : cases) {
    auto j = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(util::json::nesting_depth(j), depth) << text;
  }
}

TEST(JsonDepth, LimitedParseAgreesWithTheFileReader) {
  // The reader of files and the parse of request bodies take and refuse the
  // same texts at the limit.
  const std::pair<std::string, bool> cases[] = {
      {arrays(128), true},          {arrays(129), false},          {arrays(128, "[]"), true},
      {arrays(129, ""), true},      {arrays(200000), false},       {std::string(300000, '['), false},
      {repeat("{\"a\":", 100000), false},
  };
  for (const auto& [text, fits] : cases) {
    auto limited = util::json::parse_limited<Json>(text, "request body");
    auto read = util::json::parse(text);
    // Only the first 20 bytes label a failure, since a case can be hundreds of thousands of bytes
    // long.
    const std::string what = text.substr(0, 20) + "... (" + std::to_string(text.size()) + " bytes)";
    if (fits) {
      EXPECT_TRUE(limited) << what << ": " << limited.error();
      EXPECT_TRUE(read) << what << ": " << read.error();
    } else {
      ASSERT_FALSE(limited) << what;
      // The texts that are never closed get this message too, so the limit is reported ahead of
      // the missing brackets.
      EXPECT_EQ(limited.error(), "request body nests deeper than 128 levels") << what;
      EXPECT_FALSE(read) << what;
    }
  }
  // The second argument names the source of the text at the start of each message.
  EXPECT_EQ(util::json::parse_limited<Json>("{oops", "request body").error(), "request body is not valid JSON");
  EXPECT_EQ(util::json::parse_limited<Json>(arrays(5000), "message").error(), "message nests deeper than 128 levels");
}

TEST(JsonDepth, TypeDescriptionsOfInvalidUtf8AreSafe) {
  // Neither byte can occur in UTF-8, and the library's default dump throws on such a string. The
  // literal is split because "b" is a hex digit and would be read as part of the escape before it.
  Json bad = std::string("a\xff\xfe" "b");
  std::string d;
  EXPECT_NO_THROW(d = util::json::describe(bad));
  // Each bad byte is replaced by its own U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(d, "string \"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\"");
  EXPECT_NO_THROW(d = util::json::invalid_type(bad, "u32"));
  EXPECT_TRUE(d.starts_with("invalid type: string \"a")) << d;
}

// Keys given twice in one object are noted with the top-level key they lie
// under; the same key in different objects is no repeat.
TEST(JsonDepth, RepeatedKeysAreNotedPerObject) {
  using util::json::RepeatedKeys;
  struct Case {
    const char* text;
    // Top-level key and repeated key, one pair for each repeat; the first is empty when the root
    // is an array.
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {R"({"a":1,"b":{"x":1,"y":2}})", {}},
      {R"({"a":{"x":1},"b":{"x":1},"x":3})", {}},
      {R"({"a":1,"a":2})", {{"a", "a"}}},
      {R"({"c":{"t":1,"t":2,"u":{"k":1,"k":[{"k":1,"k":2}]}}})", {{"c", "t"}, {"c", "k"}, {"c", "k"}}},
      {R"([{"x":1,"x":2}])", {{"", "x"}}},
  };
  for (const auto& c : cases) {
    RepeatedKeys got;
    auto parsed = util::json::parse_limited<Json>(c.text, "request body", &got);
    ASSERT_TRUE(parsed) << c.text;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& r : got) pairs.emplace_back(r.argument, r.key);
    EXPECT_EQ(pairs, c.want) << c.text;
  }
  RepeatedKeys got;
  EXPECT_EQ(util::json::parse_limited<Json>(R"({"a":1,"a":2})", "request body", &got)->at("a"), 2) << "the later one is kept";
}

}  // namespace
