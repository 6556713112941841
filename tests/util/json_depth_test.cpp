#include <gtest/gtest.h>

#include <string>

#include "util/json_depth.hpp"
#include "util/json_reader.hpp"

namespace {

using util::json::Json;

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
    const std::string what = text.substr(0, 20) + "... (" + std::to_string(text.size()) + " bytes)";
    if (fits) {
      EXPECT_TRUE(limited) << what << ": " << limited.error();
      EXPECT_TRUE(read) << what << ": " << read.error();
    } else {
      ASSERT_FALSE(limited) << what;
      EXPECT_EQ(limited.error(), "request body nests deeper than 128 levels") << what;
      EXPECT_FALSE(read) << what;
    }
  }
  EXPECT_EQ(util::json::parse_limited<Json>("{oops", "request body").error(), "request body is not valid JSON");
  EXPECT_EQ(util::json::parse_limited<Json>(arrays(5000), "message").error(), "message nests deeper than 128 levels");
}

TEST(JsonDepth, TypeDescriptionsOfInvalidUtf8AreSafe) {
  Json bad = std::string("a\xff\xfe" "b");
  std::string d;
  EXPECT_NO_THROW(d = util::json::describe(bad));
  EXPECT_EQ(d, "string \"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\"");
  EXPECT_NO_THROW(d = util::json::invalid_type(bad, "u32"));
  EXPECT_TRUE(d.starts_with("invalid type: string \"a")) << d;
}

}  // namespace
