// Copy keys, their order, and a capture's base composition.
#include <gtest/gtest.h>

#include <algorithm>

#include "regex_analysis/engine/base_composition.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"

using namespace regex_analysis::engine;
using namespace regex_analysis::expressions;

TEST(CaptureKeys, ParseDuplicateKey) {
  using P = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(parse_duplicate_key("3.2"), (P{{3, 2}}));
  EXPECT_EQ(parse_duplicate_key("+3.+2"), (P{{3, 2}}));
  for (const char* bad : {"3.0", "3.", ".2", "a.2", "3.2.1", "3", "-3.2", "3.99999999999999999999"})
    EXPECT_EQ(parse_duplicate_key(bad), std::nullopt) << bad;
}

TEST(CaptureKeys, SortOrder) {
  std::vector<std::string> keys = {"host", "10", "2", "1.2", "1", "1.1", "a.1"};
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return capture_key_sort_key(a) < capture_key_sort_key(b);
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "1.1", "1.2", "2", "10", "host", "a.1"}));
}

TEST(CaptureKeys, BaseCompositionAppendsCopiesByNumber) {
  CaptureValues v{{"1", "db"}, {"1.10", "Z"}, {"1.2", "Y"}, {"1.1", "X"}, {"2", "other"}, {"2.1", "o"}};
  auto c = build_base_composition(1, v);
  EXPECT_EQ(c.text, "dbXYZ");
  ASSERT_EQ(c.parts.size(), 4u);
  EXPECT_EQ(c.parts[0].key, "1");
  EXPECT_EQ(c.parts[1].key, "1.1");
  EXPECT_EQ(c.parts[3].key, "1.10");
  EXPECT_EQ(c.parts[3].start, 4u);
  EXPECT_EQ(c.parts[3].end, 5u);
}

// The value map keeps its keys in text order whatever order they come in;
// of two equal keys the first stays; a key's slot holds while no key is
// added, and a lookup by slot and by key meet the same value.
TEST(CaptureKeys, ValuesInKeyOrderBySlot) {
  CaptureValues v{{"2", "b"}, {"name", "n"}, {"1", "a"}, {"a.1", "alias"}, {"1", "second"}};
  std::vector<std::string> keys;
  for (const auto& [k, value] : v) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "a.1", "name"}));
  EXPECT_EQ(v.find("1")->second, "a");
  const auto slot = v.slot_of("name");
  ASSERT_TRUE(slot);
  v.at_slot(*slot) = "changed";
  EXPECT_EQ(*v.value_of("name"), "changed");
  EXPECT_EQ(v.key_at(*slot), "name");
  EXPECT_FALSE(v.slot_of("3"));
  EXPECT_EQ(v.value_of("3"), nullptr);
  EXPECT_FALSE(v.try_emplace("2", "x").second);
  EXPECT_EQ(v["2"], "b");
  v["0"] = "whole";  // a key added in front moves every slot after it
  EXPECT_EQ(v.slot_of("name"), *slot + 1);
  EXPECT_EQ(v.size(), 5u);
}
