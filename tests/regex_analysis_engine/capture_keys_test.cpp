// Copy keys, their order, and a capture's base composition.
#include <gtest/gtest.h>

#include <algorithm>

#include "regex_analysis/engine/base_composition.hpp"
#include "regex_analysis/expressions/capture_keys.hpp"

using namespace regex_analysis::executor;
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
