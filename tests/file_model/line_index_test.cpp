/*
 * Checks how line starts and lengths become a `LineIndex`, first from given pairs and then from
 * scanned files. Lengths are in bytes without the line ending. The scan table builds its expected
 * indexes with `from_packed`, so its results depend on the behaviour that the first test pins
 * down.
 */
#include <gtest/gtest.h>

#include <vector>

#include "file_model/line_index.hpp"
#include "file_model/line_scan.hpp"
#include "test_support.hpp"

using file_model::line_index::LineIndex;
using file_model::line_index::LineIndexEntry;

TEST(LineIndex, FromPackedNumbersEntriesAndKeepsTheGivenMaximum) {
  EXPECT_EQ(LineIndex::from_packed({}, 7).max_line_length(), 7u);
  EXPECT_EQ(LineIndex::from_packed({}, 7).size(), 0u);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs = {{50, 3}, {0, 9}, {20, 1}};
  LineIndex idx = LineIndex::from_packed(pairs, 2);
  EXPECT_EQ(line_entries(idx),
            (std::vector<LineIndexEntry>{{50, 0, 3}, {0, 1, 9}, {20, 2, 1}}));
  EXPECT_EQ(idx.max_line_length(), 2u);
  EXPECT_EQ(idx.packed_bytes().size(), 36u);
}

struct ScanCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;  // (offset, length)
  std::uint32_t max;
};

// One CR directly before the LF or at the end of the file is left out; other CRs count. So
// `a\r\r\n` has length 2 and the next line starts at offset 4.
TEST(LineScan, TerminatorsAndLengths) {
  const std::vector<ScanCase> cases = {
      {"empty", "", {}, 0},
      {"crlf and empty line", "a\r\n\r\nb", {{0, 1}, {3, 0}, {5, 1}}, 1},
      {"final LF adds no line", "a\nb\n", {{0, 1}, {2, 1}}, 1},
      {"empty second line", "x\n\n", {{0, 1}, {2, 0}}, 1},
      {"CR CR LF counts one CR", "a\r\r\nb", {{0, 2}, {4, 1}}, 2},
      {"CR inside a line", "a\rb\n", {{0, 3}}, 3},
      {"lone CR at the end", "ab\r", {{0, 2}}, 2},
      {"only LF", "\n", {{0, 0}}, 0},
      {"BOM counts", "\xEF\xBB\xBFx\n", {{0, 4}}, 4},
  };
  test_support::TempDir dir;
  for (const auto& c : cases) {
    auto p = dir.write("scan.log", c.bytes);
    std::vector<file_model::line_scan::Progress> events;
    auto idx = file_model::line_scan::scan_file(p, [&](const auto& e) { events.push_back(e); });
    ASSERT_TRUE(idx) << c.name;
    auto want = LineIndex::from_packed(c.entries, c.max);
    EXPECT_EQ(line_entries(*idx), line_entries(want)) << c.name;
    EXPECT_EQ(idx->max_line_length(), c.max) << c.name;
    // Even an empty file reports progress, and the last event carries the final totals.
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.back().bytes_processed, c.bytes.size()) << c.name;
    EXPECT_EQ(events.back().bytes_total, c.bytes.size()) << c.name;
    EXPECT_EQ(events.back().lines_so_far, c.entries.size()) << c.name;
  }
}

TEST(LineScan, LinesAcrossBlockBoundaries) {
  // Lines that straddle the scanner's 256 KiB blocks, one with its CR at the
  // end of a block and its LF at the start of the next.
  std::string bytes(262'143, 'x');
  // The CR is byte 262,143, the last of the first block, and the LF is byte 262,144. The next line
  // therefore starts at 262,145, and the third, six bytes later, at 262,151.
  bytes += "\r\nshort\n";
  bytes += std::string(300'000, 'y');
  test_support::TempDir dir;
  auto idx = file_model::line_scan::scan_file(dir.write("big.log", bytes), nullptr);
  ASSERT_TRUE(idx);
  ASSERT_EQ(idx->size(), 3u);
  EXPECT_EQ(idx->entry(0), (LineIndexEntry{0, 0, 262'143}));
  EXPECT_EQ(idx->entry(1), (LineIndexEntry{262'145, 1, 5}));
  EXPECT_EQ(idx->entry(2), (LineIndexEntry{262'151, 2, 300'000}));
  EXPECT_EQ(idx->max_line_length(), 300'000u);
}
