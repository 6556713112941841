// The scans that look at eight bytes at a time agree with a byte at a time
// wherever in a word the byte that matters falls: UTF-8 validation, and the
// end of a run that a JSON string holds raw.
#include <gtest/gtest.h>

#include <string>

#include "util/json_scan.hpp"
#include "util/text.hpp"

namespace {

TEST(WordScans, Utf8ValidationAtEveryOffsetInAWord) {
  const std::string samples[] = {
      "é", "€", "𝄞", "\xC3", "\xE2\x82", "\xF0\x9D\x84", "\xFF", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
  };
  for (const auto& sample : samples) {
    const bool valid = util::to_valid_utf8(sample) == sample;
    for (std::size_t before = 0; before < 18; ++before)
      for (std::size_t after : {0u, 1u, 7u, 8u, 13u}) {
        const std::string s = std::string(before, 'a') + sample + std::string(after, 'z');
        EXPECT_EQ(util::is_valid_utf8(s), valid) << before << " " << after << " " << s;
      }
  }
  EXPECT_TRUE(util::is_valid_utf8(std::string(1000, 'x') + "é" + std::string(5, 'y')));
  EXPECT_FALSE(util::is_valid_utf8(std::string(1000, 'x') + "\xE9" + std::string(64, 'y')));
}

TEST(WordScans, PlainRunEndsAtTheFirstByteAStringCannotHoldRaw) {
  const char stops[] = {'"', '\\', '\0', '\x01', '\x1f', '\n'};
  const char plain[] = {' ', '!', '#', '[', ']', '\x7f', '\x80', '\xff', 'A'};
  for (std::size_t at = 0; at < 20; ++at) {
    for (char stop : stops) {
      std::string s(24, 'q');
      s[at] = stop;
      if (at + 3 < s.size()) s[at + 3] = '"';  // a later one does not count
      EXPECT_EQ(util::json::scan::plain_run_end(s, 0), at) << at << " " << int(stop);
      EXPECT_EQ(util::json::scan::plain_run_end(s, at), at);
      EXPECT_EQ(util::json::scan::plain_run_end(s, at + 1), at + 3 < s.size() ? at + 3 : s.size());
    }
    for (char c : plain) {
      std::string s(at + 1, 'q');
      s[at] = c;
      EXPECT_EQ(util::json::scan::plain_run_end(s, 0), s.size()) << at << " " << int(static_cast<unsigned char>(c));
    }
  }
  EXPECT_EQ(util::json::scan::plain_run_end("", 0), 0u);
}

}  // namespace
