// Which storage positions a page of view positions maps to.
#include <gtest/gtest.h>

#include <limits>

#include "regex_analysis/model/disk_results.hpp"


namespace {

struct RangeCase {
  // With no order, view position p is storage position p; otherwise it is entry p of the order.
  std::optional<std::vector<std::uint64_t>> view_order;
  std::uint64_t total;
  std::uint64_t start;
  std::uint64_t count;
  // Storage positions in view order; empty when start is at or past the view's end.
  std::vector<std::uint64_t> expected;
};

// With order {4, 0, 2}, start 1 and count 5, only view positions 1 and 2 remain, giving {0, 2}.
TEST(ViewIndicesForRange, PagesClampToTheViewLength) {
  // 1 + kMax wraps to 0, so an end found by plain addition would lose the whole page.
  const auto kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<RangeCase> cases = {
      {std::nullopt, 5, 3, 10, {3, 4}},
      {std::nullopt, 5, 7, 2, {}},
      {std::nullopt, 5, 0, 0, {}},
      {std::nullopt, 5, 1, kMax, {1, 2, 3, 4}},   // start + count overflows
      {std::nullopt, 0, 0, 5, {}},
      {std::vector<std::uint64_t>{4, 0, 2}, 5, 1, 5, {0, 2}},
      {std::vector<std::uint64_t>{4, 0, 2}, 5, 0, 1, {4}},
      {std::vector<std::uint64_t>{4, 0, 2}, 5, 3, 1, {}},  // view order, not total, bounds it
      {std::vector<std::uint64_t>{4, 0, 2}, 5, 2, kMax, {2}},
  };
  for (const auto& c : cases) {
    regex_analysis::model::DiskResults h{"r.jsonl", "r.jsonl.idx", c.view_order, c.total};
    EXPECT_EQ(h.view_indices_for_range(c.start, c.count), c.expected)
        << "start " << c.start << " count " << c.count;
  }
}

}  // namespace
