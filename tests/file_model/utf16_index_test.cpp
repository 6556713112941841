// The index of a UTF-16 file: lines end at whole "\n" units (a byte 0x0A in
// either half of another unit is no line end), and a sidecar cached from an
// index made over the file's bytes is not taken for it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "file_model/buffer_manager.hpp"
#include "file_model/index_cache.hpp"
#include "test_support.hpp"

using file_model::buffer_manager::BufferManager;
using test_support::TempDir;

namespace {

std::string utf16le(const std::u16string& s) {
  std::string out = "\xFF\xFE";
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::vector<std::string> texts(BufferManager& b) {
  std::vector<std::string> out;
  auto lines = b.get_lines(0, b.metadata().line_count);
  EXPECT_TRUE(lines) << (lines ? "" : lines.error());
  if (lines)
    for (const auto& l : *lines) out.push_back(l.text);
  return out;
}

}  // namespace

TEST(Utf16Index, LinesEndAtWholeLineFeedUnits) {
  TempDir dir;
  // U+0A0A and U+010A hold 0x0A bytes; "\r\n" units end a line as one.
  auto p = dir.write("u.log", utf16le(u"\u0A0Aa\r\n\u010Ab\n\nc\r"));
  auto b = BufferManager::open(dir.indexes(), "u", p);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(texts(*b), (std::vector<std::string>{"\u0A0Aa", "\u010Ab", "", "c"}));
  const auto& idx = b->line_index();
  ASSERT_EQ(idx.size(), 4u);
  EXPECT_EQ(idx.offset(0), 2u);  // after the mark
  EXPECT_EQ(idx.length(0), 4u);  // two units, the "\r\n" left out
  EXPECT_EQ(idx.offset(1), 10u);
  EXPECT_EQ(idx.length(3), 2u);  // a final "\r" unit left out
}

TEST(Utf16Index, ASidecarOfTheFilesBytesIsScannedAgain) {
  TempDir dir;
  auto p = dir.write("u.log", utf16le(u"one\ntwo\n"));
  // What a scan over the bytes made of it: lines at each 0x0A byte.
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> bytes_index = {{0, 8}, {9, 7}, {17, 1}};
  auto old = file_model::line_index::LineIndex::from_packed(bytes_index, 8);
  ASSERT_TRUE(file_model::index_cache::write(p, old));
  ASSERT_TRUE(file_model::index_cache::try_load(p).has_value());  // the sidecar itself is valid
  auto b = BufferManager::open(dir.indexes(), "u", p);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(texts(*b), (std::vector<std::string>{"one", "two"}));
}
