#include <string>

#include <gtest/gtest.h>

#include "util/unicode_space.hpp"

namespace {

// Every White_Space character trims at either end; a byte that is not part
// of a well-formed character stops the trimming, even when its bits would
// decode to a space (a lead byte before ASCII, an overlong form).
TEST(UnicodeSpace, TrimsWellFormedWhiteSpaceOnly) {
  const struct {
    std::string in, both, start, end;
  } cases[] = {
      {" \t\r\nx\v\f ", "x", "x\v\f ", " \t\r\nx"},
      {"\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x", "x\xE1\x9A\x80", "\xC2\x85\xC2\xA0x"},
      {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x", "x\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\x80\xE2\x80\x8Ax"},
      {"\xE2\x80\xAF\xE2\x81\x9Fx\xE3\x80\x80", "x", "x\xE3\x80\x80", "\xE2\x80\xAF\xE2\x81\x9Fx"},
      {"\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B"},  // zero width: no space
      {"\xC2 x \xC2", "\xC2 x \xC2", "\xC2 x \xC2", "\xC2 x \xC2"},      // lone lead bytes
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // overlong U+0020
      {"\xE0\x82\x85x", "\xE0\x82\x85x", "\xE0\x82\x85x", "\xE0\x82\x85x"},  // overlong U+0085
      {"x\xE2\x80\x80\x85", "x\xE2\x80\x80\x85", "x\xE2\x80\x80\x85", "x\xE2\x80\x80\x85"},  // space, then a stray byte
      {" \x80 ", "\x80", "\x80 ", " \x80"},
      {"\xE2\x80", "\xE2\x80", "\xE2\x80", "\xE2\x80"},  // truncated
      {" \xE3\x80\x80 ", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(util::trim_unicode(c.in), c.both);
    EXPECT_EQ(util::trim_unicode_start(c.in), c.start);
    EXPECT_EQ(util::trim_unicode_end(c.in), c.end);
  }
  EXPECT_EQ(util::white_space_at("\xE3\x80\x80x"), 3u);
  EXPECT_EQ(util::white_space_before_end("x\xC2\xA0"), 2u);
  EXPECT_EQ(util::white_space_before_end("\xA0"), 0u);
}

}  // namespace
