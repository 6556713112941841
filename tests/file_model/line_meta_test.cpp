/*
 * Checks how stored actions change one line: replacements edit the text and move the decorations,
 * which come back in the order given. Offsets are UTF-8 bytes, of the original line on input and
 * of the new text on output; no conversion to UTF-16 happens at this level.
 */
#include <gtest/gtest.h>

#include "file_model/line_meta.hpp"

using namespace file_model::line_meta;

namespace {
Decorate deco(std::uint64_t s, std::uint64_t e) { return Decorate{std::nullopt, std::string("#ff0"), s, e, false}; }
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(const std::vector<LineDecorationRange>& r) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& d : r) out.emplace_back(d.start, d.end);
  return out;
}
}  // namespace

TEST(ApplyMetaActions, Table) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<MetaAction> actions;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  };
  // In the shrinking case five bytes become two, so 6 to 9 moves by -3 to 3 to 6, and end 5
  // becomes 2. An offset equal to a replacement's start stays put: with `XYZW` over 2 to 3, start
  // 2 is kept while end 3 becomes 6. Working from the highest start down keeps the lower offsets
  // valid. Ends are cut to the new text but starts are not, hence 7 to 3.
  const std::vector<Case> cases = {
      {"nothing", "abc", {}, "abc", {}},
      {"decorations only, end cut", "abc", {deco(1, 2), deco(2, 9)}, "abc", {{1, 2}, {2, 3}}},
      {"shrinking replace shifts later spans", "0123456789",
       {Replace{"AB", 0, 5}, deco(6, 9), deco(0, 5)}, "AB56789", {{3, 6}, {0, 2}}},
      {"two replaces, highest start first", "0123456789",
       {Replace{"x", 2, 4}, Replace{"YYY", 8, 9}}, "01x4567YYY9", {}},
      {"end beyond the line is cut", "abc", {Replace{"Z", 1, 99}}, "aZ", {}},
      {"start beyond the line skips", "abc", {Replace{"Z", 5, 9}, deco(0, 3)}, "abc", {{0, 3}}},
      {"inside a character skips", "\xC3\xA4x", {Replace{"Z", 1, 2}, deco(0, 3)}, "\xC3\xA4x", {{0, 3}}},
      {"start past the text keeps its start", "abc", {deco(7, 9)}, "abc", {{7, 3}}},
      {"span at a replace's start does not move", "abcdef", {Replace{"XYZW", 2, 3}, deco(2, 3), deco(0, 2)},
       "abXYZWdef", {{2, 6}, {0, 2}}},
      {"shift below zero floors at 0", "abcdef", {Replace{"", 0, 4}, deco(2, 5)}, "ef", {{0, 1}}},
  };
  for (const auto& c : cases) {
    auto [text, ranges] = apply_meta_actions(c.line, c.actions);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(spans(ranges), c.spans) << c.name;
  }
}

// An unset colour is left out of the JSON, not written as null.
TEST(ApplyMetaActions, ColoursAndJsonForm) {
  auto [text, ranges] = apply_meta_actions("abc", {Decorate{"red", std::nullopt, 0, 1, true}, Decorate{}});
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(to_json(ranges[0]).dump(), R"({"start":0,"end":1,"fgColor":"red","underline":true})");
  EXPECT_EQ(to_json(ranges[1]).dump(), R"({"start":0,"end":0,"underline":false})");
  EXPECT_EQ(to_json(LineWithMeta{4, "t", {}}).dump(), R"({"lineNumber":4,"text":"t","decorations":[]})");
}
