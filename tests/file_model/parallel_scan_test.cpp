#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file_model/line_index_testing.hpp"
#include "file_model/line_scan.hpp"
#include "file_model/parallel_scan.hpp"
#include "file_model/split_parts.hpp"
#include "file_model/text_encoding.hpp"
#include "test_support.hpp"
#include "util/unique_fd.hpp"

namespace {

using file_model::line_index::line_entries;

struct MinPartBytes {
  explicit MinPartBytes(std::uint64_t b) { file_model::split_parts::set_min_part_bytes(b); }
  ~MinPartBytes() { file_model::split_parts::set_min_part_bytes(file_model::split_parts::kMinPartBytes); }
};

// Texts whose part borders fall between a "\r" and its "\n", inside long
// lines, on line feeds, in runs of empty lines, and at a last line without
// a line feed or with a lone "\r".
std::vector<std::string> texts() {
  std::vector<std::string> out = {"", "\n", "\n\n\n", "a", "ab\r", "a\r\n\r\nb", "a\r\r\nb", "x\n\n",
                                  "\xEF\xBB\xBFx\n", std::string(100, 'x') + "\r\n" + std::string(3, 'y')};
  std::mt19937 rng(7);
  for (int k = 0; k < 40; ++k) {
    std::string t;
    const int n = std::uniform_int_distribution<int>(1, 400)(rng);
    for (int i = 0; i < n; ++i) {
      switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0: t += '\n'; break;
        case 1: t += "\r\n"; break;
        case 2: t += '\r'; break;
        case 3: t += std::string(std::uniform_int_distribution<int>(1, 200)(rng), 'x'); break;
        default: t += 'y'; break;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Scanned in parts, a file gives the index, maximum and final progress of
// the one-pass scan, wherever the parts begin.
TEST(ParallelScan, PartsGiveTheIndexOfTheOnePassScan) {
  test_support::TempDir dir;
  for (const std::string& text : texts()) {
    const auto path = dir.write("parts.log", text);
    auto whole = file_model::line_scan::scan_file(path, nullptr);
    ASSERT_TRUE(whole.has_value());
    for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{17}, std::uint64_t{500}}) {
      MinPartBytes parts(min_bytes);
      util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      std::vector<file_model::line_scan::Progress> events;
      auto split = file_model::parallel_scan::scan_parts(fd.get(), text.size(),
                                                         [&](const auto& p) { events.push_back(p); });
      ASSERT_TRUE(split.has_value()) << split.error();
      EXPECT_EQ(line_entries(*split), line_entries(*whole)) << testing::PrintToString(text) << " parts of " << min_bytes;
      EXPECT_EQ(split->max_line_length(), whole->max_line_length());
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back().bytes_processed, text.size());
      EXPECT_EQ(events.back().lines_so_far, whole->size());
      // scan_file itself takes the parts once the file is large enough.
      if (text.size() >= 2 * min_bytes) {
        auto through_file = file_model::line_scan::scan_file(path, nullptr);
        ASSERT_TRUE(through_file.has_value());
        EXPECT_EQ(line_entries(*through_file), line_entries(*whole));
      }
    }
  }
}

// UTF-16 texts as units: line feeds among units that hold a 0x0A or 0x0D
// byte in either half (U+0A0A, U+010A, U+0D0A, U+0A0D), "\r\n" pairs and
// lone "\r" units, a surrogate pair, lone surrogates, runs of empty lines and
// long lines, so that part borders fall everywhere among them.
std::vector<std::u16string> utf16_texts() {
  std::vector<std::u16string> out = {u"", u"\n", u"a", u"a\r", u"\r\n\r\n", u"a\r\nb", u"\u0A0A\n\u010A",
                                     u"\u0D0A\r\u0A0D\n", u"\xD83D\xDE00\n\xD800x\n\xDC00"};
  std::mt19937 rng(11);
  const std::u16string pieces[] = {u"\n", u"\r\n", u"\r", u"\u0A0A", u"\u010A", u"\u0D0A", u"\u0A0D",
                                   u"\xD800", u"\xDC00", u"\xD83D\xDE00", u"y"};
  for (int k = 0; k < 40; ++k) {
    std::u16string t;
    const int n = std::uniform_int_distribution<int>(1, 300)(rng);
    for (int i = 0; i < n; ++i) {
      const int pick = std::uniform_int_distribution<int>(0, 12)(rng);
      if (pick >= 11) t += std::u16string(std::uniform_int_distribution<int>(1, 120)(rng), u'x');
      else t += pieces[pick];
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::string utf16_bytes(const std::u16string& units, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : units) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out.push_back(little_endian ? lo : hi);
    out.push_back(little_endian ? hi : lo);
  }
  return out;
}

// A UTF-16 file scanned in parts gives the index of its one-thread scan, in
// both byte orders, with and without an odd final byte (a 0x0A or 0x0D byte
// there is no line end).
TEST(ParallelScan, Utf16PartsGiveTheIndexOfTheOneThreadScan) {
  using file_model::text_encoding::Encoding;
  test_support::TempDir dir;
  for (const std::u16string& units : utf16_texts()) {
    for (const bool le : {true, false}) {
      for (const char* tail : {"", "\n", "\r", "z"}) {
        const std::string text = utf16_bytes(units, le) + tail;
        const auto path = dir.write("parts16.log", text);
        util::UniqueFd whole_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        auto whole = file_model::line_scan::scan_utf16(whole_fd.get(), text.size(), le, nullptr);
        ASSERT_TRUE(whole.has_value());
        for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{8}, std::uint64_t{61}}) {
          MinPartBytes parts(min_bytes);
          util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
          std::vector<file_model::line_scan::Progress> events;
          auto split = file_model::parallel_scan::scan_parts(
              fd.get(), text.size(), [&](const auto& p) { events.push_back(p); },
              le ? Encoding::Utf16Le : Encoding::Utf16Be);
          ASSERT_TRUE(split.has_value()) << split.error();
          const std::string what = testing::PrintToString(text) + " parts of " + std::to_string(min_bytes);
          EXPECT_EQ(line_entries(*split), line_entries(*whole)) << what;
          EXPECT_EQ(split->max_line_length(), whole->max_line_length()) << what;
          ASSERT_FALSE(events.empty());
          EXPECT_EQ(events.back().bytes_processed, text.size()) << what;
          EXPECT_EQ(events.back().lines_so_far, whole->size()) << what;
          // scan_file tells the encoding by the mark and takes the parts.
          if (text.size() >= 2 * min_bytes) {
            auto through_file = file_model::line_scan::scan_file(path, nullptr);
            ASSERT_TRUE(through_file.has_value());
            EXPECT_EQ(line_entries(*through_file), line_entries(*whole)) << what;
          }
        }
      }
    }
  }
}

// The one-thread scan itself, on a file whose lines end at part borders:
// what both scans are held to.
TEST(ParallelScan, Utf16LinesOfAKnownText) {
  test_support::TempDir dir;
  // "ab\r\n" "\u010A\n" "\n" "c\r" + odd byte: line 3 keeps its "\r" unit.
  const std::string text = utf16_bytes(u"ab\r\n\u010A\n\nc\r", true) + "\n";
  const auto path = dir.write("known16.log", text);
  using Entry = file_model::line_index::LineIndexEntry;
  const std::vector<Entry> expected = {{2, 0, 4}, {10, 1, 2}, {14, 2, 0}, {16, 3, 5}};
  for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{4}, std::uint64_t{1} << 30}) {
    MinPartBytes parts(min_bytes);
    auto index = file_model::line_scan::scan_file(path, nullptr);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(line_entries(*index), expected) << min_bytes;
  }
}

}  // namespace
