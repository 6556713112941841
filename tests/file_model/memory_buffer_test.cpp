/*
 * Checks how a buffer without a file behind it splits text into lines, measures them and answers
 * ranges. Line lengths count characters, while the metadata gives the size in bytes and the label
 * as the path.
 */
#include <gtest/gtest.h>

#include "file_model/in_memory_buffer_manager.hpp"

using file_model::in_memory_buffer_manager::InMemoryBufferManager;

namespace {
std::vector<std::string> texts(const file_model::buffer_trait::Lines& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}
}  // namespace

TEST(InMemoryBuffer, LineSplitting) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::uint32_t max;
  };
  // A CR is dropped only directly before an LF, and only one of them. A CR that ends the text
  // stays in the line, so `x\r` has length 2.
  const std::vector<Case> cases = {
      {"", {}, 0},
      {"a\n", {"a"}, 1},
      {"a\r\nb", {"a", "b"}, 1},
      {"a\r\nb\n", {"a", "b"}, 1},
      {"\n", {""}, 0},
      {"x\r", {"x\r"}, 2},
      {"a\r\r\nb", {"a\r", "b"}, 2},
      {"m\rid\n", {"m\rid"}, 4},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\n", {"\xC3\xA4\xC3\xB6\xC3\xBC"}, 3},
  };
  for (const auto& c : cases) {
    auto b = InMemoryBufferManager::from_text("id", "[command] ls", c.text);
    auto m = b.metadata();
    EXPECT_EQ(texts(*b.read_lines_direct(0, 100)), c.lines) << c.text;
    EXPECT_EQ(m.line_count, c.lines.size());
    EXPECT_EQ(m.max_line_length, c.max) << c.text;
    EXPECT_EQ(m.file_size, c.text.size());
    EXPECT_EQ(m.file_path, "[command] ls");
  }
}

TEST(InMemoryBuffer, LengthsCountCharactersAndRangesNeverFail) {
  std::string long_line(70'000, 'q');
  auto b = InMemoryBufferManager::from_text("id", "l", "\xC3\xA4\xC3\xB6\xC3\xBC\n" + long_line + "\nz");
  // These lengths are 16-bit and saturate: 70,000 becomes 65,535 instead of wrapping to 4,464.
  EXPECT_EQ(b.line_lengths(), (std::vector<std::uint16_t>{3, 65535, 1}));
  EXPECT_EQ(texts(*b.get_lines(2, 9)), std::vector<std::string>{"z"});
  // A start at the line count and a reversed range both give an empty result, not an error.
  EXPECT_TRUE(b.get_lines(3, 9)->empty());
  EXPECT_TRUE(b.get_lines(2, 1)->empty());
  EXPECT_EQ(b.get_lines(1, 2)->front().line_number, 1u);
  EXPECT_EQ(*b.check_file_changed_on_disk(), std::nullopt);
  EXPECT_FALSE(b.holds_file_descriptor());
}
