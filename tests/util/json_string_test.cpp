// The fast JSON string writer against the JSON library's compact dump with
// invalid UTF-8 replaced, on whole texts and cut at every border it gives.
#include "util/json_string.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/json_reader.hpp"

namespace {

using util::json::Json;

// The library's text of `s` without its quotes.
std::string library_body(const std::string& s) {
  const std::string dumped = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  return dumped.substr(1, dumped.size() - 2);
}

std::string ours(std::string_view s) {
  std::string out;
  util::json::append_escaped(out, s);
  return out;
}

// Escaped in parts cut at the borders found from every `step` bytes.
std::string ours_in_parts(std::string_view s, std::size_t step) {
  std::string out;
  std::size_t from = 0;
  while (from < s.size()) {
    const std::size_t to = util::json::escape_border(s, std::min(s.size(), from + step));
    util::json::append_escaped(out, s.substr(from, to - from));
    from = to;
  }
  return out;
}

TEST(JsonString, WritesTheLibrarysBytesForTrickyTexts) {
  const std::vector<std::string> texts = {
      "",
      "plain text, long enough to pass one vector of sixteen bytes",
      "quote \" backslash \\ slash / del \x7f",
      std::string("\x00\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x1b\x1f\x20", 13),
      "é 日本 😀 \xc2\x80 \xdf\xbf \xef\xbf\xbf \xf4\x8f\xbf\xbf",  // valid, edges of each length
      "\x80 \xbf \xc0\x80 \xc1\xbf \xf5\x80\x80\x80 \xff \xfe",      // never valid
      "\xe0\x80\x80 \xe0\x9f\xbf \xed\xa0\x80 \xed\xbf\xbf",          // overlong, surrogates
      "\xf0\x80\x80\x80 \xf0\x8f\xbf\xbf \xf4\x90\x80\x80",          // overlong, past U+10FFFF
      "\xe6\x97 cut \xf0\x9f\x98 cut \xc3",                          // sequences cut short, one at the end
      "\xe6\x97\xe6\x97\xa5\xf0\x9f\x98\x80\x80\x80",                // a lead breaking a sequence, loose tails
      "\xc3\"\xe6\x97\\\xf0\x9f\n",                                  // escapes breaking sequences
  };
  for (const auto& t : texts) {
    EXPECT_EQ(ours(t), library_body(t)) << testing::PrintToString(t);
    EXPECT_EQ(util::json::escaped_size(t), library_body(t).size()) << testing::PrintToString(t);
    for (std::size_t step : {1, 2, 3, 5, 7}) EXPECT_EQ(ours_in_parts(t, step), library_body(t)) << step;
  }
}

// Random texts of the bytes that matter, whole and cut at borders placed
// everywhere, inside multi-byte characters too.
TEST(JsonString, RandomTextsMatchTheLibraryWholeAndInParts) {
  const unsigned char alphabet[] = {'a',  ' ',  '"',  '\\', '\n', 0x00, 0x1f, 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                    0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string t(rng() % 40, '\0');
    for (auto& c : t) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    const std::string expected = library_body(t);
    ASSERT_EQ(ours(t), expected) << testing::PrintToString(t);
    ASSERT_EQ(util::json::escaped_size(t), expected.size()) << testing::PrintToString(t);
    const std::size_t step = 1 + rng() % 6;
    ASSERT_EQ(ours_in_parts(t, step), expected) << testing::PrintToString(t) << " step " << step;
  }
}

TEST(JsonString, BordersNeverSplitACharacter) {
  const std::string t = "a\xe6\x97\xa5" "b\x80\x80";
  EXPECT_EQ(util::json::escape_border(t, 0), 0u);
  EXPECT_EQ(util::json::escape_border(t, 2), 4u);  // inside 日: after it
  EXPECT_EQ(util::json::escape_border(t, 3), 4u);
  EXPECT_EQ(util::json::escape_border(t, 5), t.size());  // loose tails to the end
  EXPECT_EQ(util::json::escape_border(t, 99), t.size());
}

}  // namespace
