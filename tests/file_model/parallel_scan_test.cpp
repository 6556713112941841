#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file_model/line_index_testing.hpp"
#include "file_model/line_scan.hpp"
#include "file_model/parallel_scan.hpp"
#include "file_model/split_parts.hpp"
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

}  // namespace
