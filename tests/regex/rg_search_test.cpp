/*
 * Writes small logs to temporary files and searches them with the built-in and the PCRE2 file
 * search. A search returns either an error text or a pair of the rows and their count. Rows carry
 * zero-based line numbers, the display text, the captures by position and the named captures. Many
 * tests run both searches on one file and expect equal rows, so a change to one engine's row
 * building shows up against the other. The file lives as long as its LogFile object, which must
 * therefore outlast the searches.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "regex_analysis/engine/line_file_search.hpp"

namespace rg = regex_analysis::engine;
using regex_analysis::model::ResultLine;

namespace {

// The process id keeps test processes that run side by side apart, and the counter keeps apart the
// files of one process.
class LogFile {
 public:
  explicit LogFile(const std::string& content) {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("sablemoor-rg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".log"))
                .string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a search opens the file. Binary mode keeps "\r\n" and the other bytes as given.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~LogFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The text is the expected display text, after a "\r" is dropped and bad bytes are replaced, not
// the bytes in the file.
ResultLine row(std::uint64_t n, std::string text, std::vector<std::string> caps = {},
               std::map<std::string, std::string> scoped = {}) {
  ResultLine r;
  r.lineNumber = n;
  r.displayText = std::move(text);
  r.captures = std::move(caps);
  r.scopedCaptures = std::move(scoped);
  return r;
}

const std::string kLog =
    "2024-05-01 INFO user=alice code=200\n"
    "2024-05-01 ERROR user=bob code=500\r\n"
    "2024-05-02 WARN retry\n"
    "b\n"
    "2024-05-03 ERROR code=\xFF" "1 user=carol\n"
    "tail without break code=7";

TEST(RootFileSearch, BothEnginesGiveTheSameRowsAndCaptures) {
  LogFile f(kLog);
  const char* patterns[] = {
      "code=([0-9]+)",
      "(?P<key>[a-z]+)=(?P<val>[a-z0-9]+)",
      "(?<day>[0-9]{4}-[0-9]{2}-(?<dd>[0-9]{2})) (ERROR|WARN)",
      "(a)|(b)",
      "^(x)?b$",
      "ERROR (?:user=(?<who>[a-z]+))?",
      "retry$",
      "",
  };
  for (const char* p : patterns) {
    auto builtin = rg::search_file_ripgrep(f.path(), p);
    auto pcre2 = rg::search_file_ripgrep_pcre2(f.path(), p);
    ASSERT_TRUE(builtin) << p << ": " << builtin.error();
    ASSERT_TRUE(pcre2) << p << ": " << pcre2.error();
    // Without this, two empty results would pass as agreement, so a pattern added above must match
    // at least one line.
    EXPECT_FALSE(builtin->first.empty()) << p;
    EXPECT_EQ(builtin->second, builtin->first.size()) << p;
    EXPECT_EQ(builtin->first, pcre2->first) << p;
    EXPECT_EQ(builtin->second, pcre2->second) << p;
  }
}

TEST(RootFileSearch, RowsHoldTheirTextsAndCaptures) {
  LogFile f(kLog);
  auto r = rg::search_file_ripgrep(f.path(), "ERROR (?:user=(?<who>[a-z]+))?");
  ASSERT_TRUE(r);
  std::vector<ResultLine> expected = {
      row(1, "2024-05-01 ERROR user=bob code=500", {"", "bob"}, {{"who", "bob"}}),
      row(4, "2024-05-03 ERROR code=\uFFFD" "1 user=carol", {"", ""}),
  };
  EXPECT_EQ(r->first, expected);

  auto alt = rg::search_file_ripgrep(f.path(), "(a)|(b)");
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->first[2], row(3, "b", {"", "", "b"}));

  auto tail = rg::search_file_ripgrep_pcre2(f.path(), "code=(?<n>\\d*)$");
  ASSERT_TRUE(tail);
  // The CRLF line: the matcher sees the "\r", so `$` fails there.
  std::vector<ResultLine> tails = {row(0, "2024-05-01 INFO user=alice code=200", {"", "200"}, {{"n", "200"}}),
                                   row(5, "tail without break code=7", {"", "7"}, {{"n", "7"}})};
  EXPECT_EQ(tail->first, tails);

  auto empty = rg::search_file_ripgrep(f.path(), "retry(?<none>x*)");
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->first.size(), 1u);
  EXPECT_EQ(empty->first[0].captures, (std::vector<std::string>{"", ""}));
  // The group did take part, with empty text, and still gets no named entry.
  EXPECT_TRUE(empty->first[0].scopedCaptures.empty());
}

// A pattern without groups has the one (empty) entry of the whole match,
// whether its row text is the line as the matcher saw it or not ("\r"
// stripped, bytes repaired). A line that matched only with the "\r" the
// row's text lacks has no entries at all.
TEST(RootFileSearch, APatternWithoutGroupsHasItsWholeMatchEntry) {
  LogFile f(kLog);
  struct Case {
    const char* pattern;
    std::vector<ResultLine> rows;
  };
  const Case cases[] = {
      {"code=",
       {row(0, "2024-05-01 INFO user=alice code=200", {""}), row(1, "2024-05-01 ERROR user=bob code=500", {""}),
        row(4, "2024-05-03 ERROR code=\uFFFD" "1 user=carol", {""}), row(5, "tail without break code=7", {""})}},
      {"500\r", {row(1, "2024-05-01 ERROR user=bob code=500", {})}},
  };
  for (const auto& c : cases) {
    for (auto search : {rg::search_file_ripgrep, rg::search_file_ripgrep_pcre2}) {
      // A call through a function pointer cannot use default arguments, so the options are passed
      // explicitly.
      auto r = search(f.path(), c.pattern, {});
      ASSERT_TRUE(r) << c.pattern << ": " << r.error();
      EXPECT_EQ(r->first, c.rows) << c.pattern;
    }
  }
}

// Lines that hold a pattern's literal are matched once, by their groups,
// where the row's text is the line's bytes; a line whose text lost a "\r"
// or had a byte repaired is tested as its bytes first, so an end anchor
// before the "\r" still fails and a repaired line still matches as before.
TEST(RootFileSearch, LinesHoldingTheLiteralMatchAsTheirBytesDo) {
  LogFile f("a code=1 end\nb code=x end\nc code=2 end\r\n\xff d code=3 end\ne code=4 end");
  const std::vector<ResultLine> want = {row(0, "a code=1 end", {"", "1"}),
                                        row(3, "\uFFFD d code=3 end", {"", "3"}),
                                        row(4, "e code=4 end", {"", "4"})};
  for (auto search : {rg::search_file_ripgrep, rg::search_file_ripgrep_pcre2}) {
    auto r = search(f.path(), "code=([0-9]+) end$", {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->first, want);
    EXPECT_EQ(r->second, want.size());
  }
}

// Where most lines that hold the literal do not match, the search goes
// back to testing each one, between blocks, and still finds every row at
// its line.
TEST(RootFileSearch, MostlyFalseCandidatesStillGiveEveryRowAtItsLine) {
  std::string log;
  std::vector<ResultLine> want;
  for (std::size_t i = 0; i < 200'000; ++i) {
    const bool hit = i % 97 == 5;
    const std::string line = hit ? "n code=" + std::to_string(i) + " end" : "n code=x end " + std::to_string(i);
    log += line + "\n";
    if (hit) want.push_back(row(i, line, {"", std::to_string(i)}));
  }
  LogFile f(log);
  for (auto search : {rg::search_file_ripgrep, rg::search_file_ripgrep_pcre2}) {
    auto r = search(f.path(), "code=([0-9]+) end", {});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->first.size(), want.size());
    EXPECT_EQ(r->first, want);
  }
}

TEST(RootFileSearch, APcre2OnlyPatternHasItsPcre2Captures) {
  LogFile f("id=42 x\nid=x\nref id=7\n");
  // On "id=42 x" the digits first take "42", which the lookahead refuses because " x" follows.
  // Giving back one digit leaves "4" followed by "2", which passes, so the capture is "4".
  const char* pattern = "(?<=id=)(?<num>\\d+)(?! x)";
  auto builtin = rg::search_file_ripgrep(f.path(), pattern);
  ASSERT_FALSE(builtin);
  EXPECT_TRUE(builtin.error().starts_with("Invalid regex pattern: ")) << builtin.error();
  auto pcre2 = rg::search_file_ripgrep_pcre2(f.path(), pattern);
  ASSERT_TRUE(pcre2) << pcre2.error();
  std::vector<ResultLine> expected = {row(0, "id=42 x", {"", "4"}, {{"num", "4"}}),
                                      row(2, "ref id=7", {"", "7"}, {{"num", "7"}})};
  EXPECT_EQ(pcre2->first, expected);
  EXPECT_EQ(pcre2->second, 2u);
}

TEST(RootFileSearch, EncodingsAndLineNumbers) {
  // The byte order mark must be gone before matching: left in place, it would stand between the
  // line's start and "first".
  LogFile bom("\xEF\xBB\xBF" "first\nsecond\n");
  auto r = rg::search_file_ripgrep(bom.path(), "^first$");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, (std::vector<ResultLine>{row(0, "first", {""})}));

  // UTF-16 text, low byte first, behind its byte order mark. The length 16 is given because the
  // text contains zero bytes, at which a plain C string would end.
  LogFile wide(std::string("\xFF\xFE" "a\0=\0" "1\0\n\0" "b\0=\0" "2\0", 16));
  auto w = rg::search_file_ripgrep_pcre2(wide.path(), "b=(\\d)");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->first, (std::vector<ResultLine>{row(1, "b=2", {"", "2"})}));

  LogFile empty("");
  // The empty pattern matches any line, but an empty file has no line to give.
  auto e = rg::search_file_ripgrep(empty.path(), "");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->first.empty());
  EXPECT_EQ(e->second, 0u);
}

TEST(RootFileSearch, ErrorTexts) {
  const std::string missing = "/nonexistent/sablemoor/none.log";
  EXPECT_EQ(rg::search_file_ripgrep(missing, "a").error(), "Search error: No such file or directory");
  EXPECT_EQ(rg::search_file_ripgrep_pcre2(missing, "a").error(), "Search error: No such file or directory");
  // The file is missing here as well, yet the pattern's error is reported: a bad pattern takes
  // precedence over a file that cannot be opened.
  EXPECT_EQ(rg::search_file_ripgrep(missing, "(a").error(), "Invalid regex pattern: missing ): (a");
  EXPECT_EQ(rg::search_file_ripgrep_pcre2(missing, "(a").error(),
            "Invalid PCRE2 pattern: missing closing parenthesis at offset 2");
}

// A pattern that makes PCRE2 give up inside the built-in engine: every line
// is still found where RE2 is exact, and the search fails where it is not.
TEST(RootFileSearch, TheBuiltInEngineNeverGivesUpSilently) {
  const std::string as(40, 'a');
  // Nested repeats can split forty a's in exponentially many ways, and no c follows to end the
  // attempt. Both lines match only through the x.
  LogFile ascii(as + " x\n" + as + " x\n");
  auto found = rg::search_file_ripgrep(ascii.path(), R"(\b(a+)+c|x)");
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->second, 2u);
  found = rg::search_file_ripgrep(ascii.path(), R"(\b(?:(a+)+c|(x)))");
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_EQ(found->first.size(), 2u);
  // The group in the failed branch keeps its empty place, so the x stays at index 2.
  EXPECT_EQ(found->first[0].captures, (std::vector<std::string>{"", "", "x"}));
  // RE2's \b knows only ASCII word characters, so a line with "é" is one where its answer may
  // differ. The search then returns an error instead of rows.
  LogFile wide("\u00E9 " + as + " x\n");
  auto failed = rg::search_file_ripgrep(wide.path(), R"(\b(a+)+c|x)");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Search error: ")) << failed.error();
}

TEST(RootFileSearch, CancelFlagAndResultCapStopTheSearch) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  LogFile f(text);
  for (auto search : {rg::search_file_ripgrep, rg::search_file_ripgrep_pcre2}) {
    // The flag is set before the search starts and is passed by address, so it must outlive the
    // call. Cancelling gives a result without rows, not an error.
    std::atomic<bool> cancel{true};
    auto cancelled = search(f.path(), "line", {.cancel = &cancel});
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->first.empty());

    auto capped = search(f.path(), "line (\\d+)", {.max_results = 3});
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->first.size(), 3u);
    // The count stops at the cap too: it is 3, not the 100,000 lines that would match.
    EXPECT_EQ(capped->second, 3u);
    EXPECT_EQ(capped->first[2], row(2, "line 2", {"", "2"}));

    auto all = search(f.path(), "line", {});
    EXPECT_EQ(all->second, 100000u);
  }
}

}  // namespace
