// One text rule for every reader of a log: the file view's lines, the root
// search of each search type, the file search command and the find read
// the same lines of a UTF-16 file (either byte order, behind its mark) and
// of a file with invalid bytes, "\r\n" ends and a last line without a break.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "log_fixture.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/engine/root_search.hpp"

using namespace regex_analysis;
using engine_test::open_log;
using engine_test::TempDir;

namespace {

std::string utf16(const std::u16string& s, bool le) {
  std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : s) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += le ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

using Line = std::pair<std::uint64_t, std::string>;

}  // namespace

TEST(TextRule, EverySearchTypeAndTheViewerSeeTheSameLines) {
  // U+010A and U+0A0D hold the bytes of "\n" and "\r" in one of their
  // halves: a line break is a whole "\n" unit only.
  std::u16string text = u"caf\u00E9 one\r\n\u010A two \U0001F600\n\u0A0D three\n\nlast ?x";
  text[text.size() - 2] = static_cast<char16_t>(0xD800);  // a lone surrogate
  const std::vector<std::string> decoded = {"caf\u00E9 one", "\u010A two \U0001F600", "\u0A0D three", "",
                                            "last \uFFFDx"};
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"utf-16 little endian", utf16(text, true), decoded},
      {"utf-16 big endian", utf16(text, false), decoded},
      {"utf-16 odd final byte", utf16(u"a\nb", true) + "c", {"a", "b\uFFFD"}},
      {"invalid bytes", "ok \xFF\xFE\r\nhalf \xE2\x82\n\xC3\xA9t\xC3\xA9\r\nend",
       {"ok \uFFFD\uFFFD", "half \uFFFD", "\u00E9t\u00E9", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto buf = open_log(dir.write("t.log", c.bytes));
    auto view = buf.get_lines(0, buf.metadata().line_count);
    ASSERT_TRUE(view) << view.error();
    std::vector<Line> seen;
    for (const auto& l : *view) seen.emplace_back(l.line_number, l.text);
    std::vector<Line> want;
    for (std::size_t i = 0; i < c.lines.size(); ++i) want.emplace_back(i, c.lines[i]);
    EXPECT_EQ(seen, want) << "the file view";
    EXPECT_EQ(buf.metadata().line_count, c.lines.size());

    for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
      engine::RunStats stats;
      engine::CancelFlag cancel{false};
      auto found = engine::search_root_file("^", type, buf, {stats, cancel, [](std::string) {}, 0});
      ASSERT_TRUE(found) << found.error();
      std::vector<Line> rows;
      for (const auto& r : found->rows) rows.emplace_back(r.lineNumber, r.displayText);
      EXPECT_EQ(rows, want) << "search type " << static_cast<int>(type);
    }
    // A word of the middle line is found on its line by every type.
    for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
      engine::RunStats stats;
      engine::CancelFlag cancel{false};
      const std::string& middle = c.lines[c.lines.size() / 2];
      if (middle.empty()) continue;
      auto found = engine::search_root_file(middle, type, buf, {stats, cancel, [](std::string) {}, 0});
      ASSERT_TRUE(found) << found.error();
      ASSERT_EQ(found->rows.size(), 1u) << static_cast<int>(type);
      EXPECT_EQ(found->rows[0].lineNumber, c.lines.size() / 2);
    }
  }
}
