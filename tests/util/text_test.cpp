#include <gtest/gtest.h>

#include "util/text.hpp"

namespace {

TEST(Utf8Repair, OneReplacementPerMaximalInvalidSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},
      {"a\xE2\x82", "a" + R},                    // truncated three-byte sequence
      {"\xE2\x82z", R + "z"},
      {"\xF0\x9F\x98", R},                        // truncated four-byte sequence
      {"\xFF\xFE", R + R},                        // bytes that never start a sequence
      {"\xC3", R},
      {"\xED\xA0\x80", R + R + R},                // surrogate: lead cannot take 0xA0
      {"\xE0\x80", R + R},                        // overlong lead refuses 0x80
      {"x\xC3\xA9y\x80", "x\xC3\xA9y" + R},       // valid two-byte kept, lone continuation
      {"\xF4\x90\x80\x80", R + R + R + R},        // beyond U+10FFFF
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(util::to_valid_utf8(in), out) << ::testing::PrintToString(in);
    EXPECT_TRUE(util::is_valid_utf8(util::to_valid_utf8(in)));
  }
  EXPECT_FALSE(util::is_valid_utf8("a\xE2\x82"));
  EXPECT_EQ(util::trim(" \t x y \r\n"), "x y");
}

TEST(AsciiCase, EqualityFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(util::iequals_ascii("Right", "rIGHT"));
  EXPECT_TRUE(util::iequals_ascii("", ""));
  EXPECT_FALSE(util::iequals_ascii("right", "righ"));
  EXPECT_FALSE(util::iequals_ascii("@", "`"));            // neighbours of the letter ranges
  EXPECT_FALSE(util::iequals_ascii("[", "{"));
  EXPECT_FALSE(util::iequals_ascii("\xC3\x89", "\xC3\xA9"));  // É and é stay apart
}

// A high byte is found in the word-at-a-time part and in the tail alike,
// in texts short and long, and never in bytes that lie past the text.
TEST(Ascii, AnyHighByteAnywhereFails) {
  EXPECT_TRUE(util::is_ascii(""));
  EXPECT_TRUE(util::is_ascii(std::string(17, '\x7F')));
  const std::string high_after(80, '\xFF');
  for (std::size_t n = 1; n <= 70; ++n) {
    std::string s(n, 'a');
    s += high_after;
    EXPECT_TRUE(util::is_ascii(std::string_view(s).substr(0, n))) << n;
    for (std::size_t at = 0; at < n; ++at) {
      s[at] = '\x80';
      EXPECT_FALSE(util::is_ascii(std::string_view(s).substr(0, n))) << n << " " << at;
      s[at] = 'a';
    }
  }
}

TEST(Utf8Encode, EachLengthAtItsBoundaries) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},          {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},    {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    std::string out = "a";
    util::append_utf8(out, cp);
    EXPECT_EQ(out, "a" + bytes) << static_cast<std::uint32_t>(cp);
  }
}

TEST(Quoted, EscapesQuotesBackslashesAndControlBytes) {
  EXPECT_EQ(util::quoted("C:\\x \"y\"\n"), R"("C:\\x \"y\"\n")");
  EXPECT_EQ(util::quoted(std::string("a\0\t\r\x01\x7f\xC3\xA9", 8)), R"("a\0\t\r\u{1}\u{7f}é")");
}

}  // namespace

TEST(ReplaceAll, NonOverlappingLeftToRightAndAnEmptyNeedleChangesNothing) {
  const struct {
    const char* text;
    const char* what;
    const char* with;
    const char* out;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"{{x}} and {{x}}", "{{x}}", "{{x}}{{x}}", "{{x}}{{x}} and {{x}}{{x}}"},
      {"abc", "", "-", "abc"},
      {"", "a", "b", ""},
      {"ü€ü", "€", "e", "üeü"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::replace_all(c.text, c.what, c.with), c.out) << c.text;
}
