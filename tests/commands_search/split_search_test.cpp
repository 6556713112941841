/*
 * Checks that searches which cut a file into parts answer the same as reading it one line after
 * another. The fixture writes a text into a temporary folder of its own and opens it through the
 * command registry. The tests then set the smallest part size, run the search commands and compare
 * the JSON answers with a reference: a capped search, or the buffer's own lines searched here. The
 * part size outlives a single call, so it is set before the runs that depend on it and put back
 * when the fixture goes.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_fixture.hpp"
#include "commands/case_fold.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/split_parts.hpp"

namespace {

// A log whose split points fall inside long lines, next to CRLF line ends
// and invalid bytes, and whose last line has no line break.
std::string split_log() {
  // The 58 long lines hold about 185,000 of the text's bytes, so with parts of 5000 bytes a cut
  // mostly lands inside one of them, while with a minimum of 1 byte the short lines between them
  // can be cut as well.
  std::string text;
  for (int i = 0; i < 400; ++i) {
    switch (i % 7) {
      case 0: text += "hit " + std::to_string(i) + " " + std::string(3000 + i, 'x') + " hit tail\n"; break;
      case 1: text += "Hit crlf " + std::to_string(i) + "\r\n"; break;
      case 2: text += "bad \xFF\xFE hit " + std::to_string(i) + "\n"; break;
      case 3: text += "\xC3\x89T\xC3\x89 HIT " + std::to_string(i) + "\n"; break;  // ÉTÉ
      case 4: text += "\n"; break;
      default: text += "miss " + std::to_string(i) + " status=5" + std::to_string(i % 100) + "\n"; break;
    }
  }
  return text + "last hit without a break";
}

// Owns the temporary folder that holds both the searched file and the index cache, so a run
// neither reads nor leaves sidecars elsewhere.
struct SplitSearch : CommandFixture {
  std::filesystem::path dir;
  SplitSearch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sablemoor-split-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable string
    // rather than a literal.
    dir = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (dir / "cache").c_str(), 1);
  }
  ~SplitSearch() override {
    file_model::split_parts::set_min_part_bytes(file_model::split_parts::kMinPartBytes);
    // Sidecars are written in the background into the folder removed below. Without this wait a
    // late write could put a file back during the removal.
    state.share_or_make<file_model::line_indexes::LineIndexes>()->sidecars.wait_all();
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string open(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before open_file reads them.
    std::ofstream(dir / "split.log", std::ios::binary) << text;
    auto r = registry.call("open_file", {{"path", (dir / "split.log").string()}});
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns a string. On failure the id is empty.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? (*r)["fileId"].get<std::string>() : std::string();
  }
  std::string stored(const std::string& id) {
    // Dumping the records to one string compares their order and every field at once, for up to
    // the first 100,000 records.
    return registry.call("get_search_results", {{"fileId", id}, {"offset", 0}, {"limit", 100000}})->dump();
  }
};

// Split into many parts, a file gives the same matches, records and find
// lines as the line-by-line reading of the same file (a cap on the matches
// keeps search_file line by line) and as the lines the buffer itself gives.
TEST_F(SplitSearch, SplitFilesGiveWhatLineByLineReadingGives) {
  const std::string text = split_log();
  const std::string id = open(text);
  // The patterns cover anchors, word edges, empty lines and groups. In the status pattern the
  // second group is optional: "status=55" (i = 5) leaves it unmatched, while "status=512" (i = 12)
  // gives "51" and "2".
  struct Case {
    const char* pattern;
    bool case_sensitive;
    bool whole_word;
  } cases[] = {
      {"hit", true, false},        {"hit", false, false},         {R"(^hit (\d+))", true, false},
      {R"(tail$)", true, false},   {R"(status=(5\d)(\d)?)", true, false}, {"\u00E9t\u00E9", false, true},
      {R"(\bhit\b)", true, false}, {R"(\d+$)", true, false},       {"break$", true, false},
      {".", true, false},          {"^$", true, false},
  };
  for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{5000}}) {
    file_model::split_parts::set_min_part_bytes(min_bytes);
    for (const auto& c : cases) {
      auto args = [&](command_layer::Json max) {
        return command_layer::Json{{"fileId", id},          {"pattern", c.pattern}, {"caseSensitive", c.case_sensitive},
                                   {"wholeWord", c.whole_word}, {"maxResults", max}};
      };
      // The cap only selects the way of reading and cuts nothing off: the text has fewer than
      // 200,000 bytes, so even "." finds far fewer than a million matches.
      auto by_lines = registry.call("search_file", args(1'000'000));
      ASSERT_TRUE(by_lines.has_value()) << c.pattern << ": " << by_lines.error();
      // Taken before the next search, because both searches keep their results under the same file
      // id.
      const std::string want = stored(id);
      auto split = registry.call("search_file", args(nullptr));
      ASSERT_TRUE(split.has_value()) << c.pattern << ": " << split.error();
      EXPECT_EQ(split->dump(), by_lines->dump()) << c.pattern << " parts of " << min_bytes;
      EXPECT_EQ(stored(id), want) << c.pattern << " parts of " << min_bytes;
      // Two empty answers would also be equal, so each pattern has to find something.
      EXPECT_GT((*split)["totalMatches"].get<int>(), 0) << c.pattern;
    }
  }
  // find against the buffer's own lines, folded.
  auto lines = registry.call("get_lines", {{"fileId", id}, {"start", 0}, {"end", 1000}});
  ASSERT_TRUE(lines.has_value());
  for (const char* query : {"hit", "HIT", "\u00E9t\u00E9 hit", "5 status", "x hit tail", "\uFFFD", "break"}) {
    for (bool fold : {true, false}) {
      command_layer::Json want = command_layer::Json::array();
      const std::string needle = fold ? commands::case_fold(query) : std::string(query);
      // The command answers line numbers counted from 0, so n advances on lines without a match
      // too.
      std::uint64_t n = 0;
      for (const auto& line : *lines) {
        std::string t = line["text"].get<std::string>();
        if (fold) t = commands::case_fold(t);
        if (t.find(needle) != std::string::npos) want.push_back(n);
        ++n;
      }
      for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{5000}}) {
        file_model::split_parts::set_min_part_bytes(min_bytes);
        auto r = registry.call("search_file_substring_lines", {{"fileId", id}, {"query", query}, {"caseInsensitive", fold}});
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, want) << query << " fold " << fold << " parts of " << min_bytes;
      }
    }
  }
}

// A clean file (no "\r", valid UTF-8) of many scripts is found in whole
// blocks, folded at once: the same lines as folding line by line.
TEST_F(SplitSearch, CleanBlocksFoldAsWholesAndLinesAlike) {
  std::string text;
  // Under Unicode folding the Kelvin sign U+212A, three bytes in UTF-8, becomes the one-byte k, so
  // offsets in a folded block need not equal those in the raw one.
  const char* lines[] = {"\u039F\u0394\u039F\u03A3 one", "\u03BF\u03B4\u03BF\u03C2 two", "STRASSE", "Stra\u00DFe",
                         "\u0130stanbul", "i\u0307stanbul", "plain ascii", "\u212A k"};
  for (int i = 0; i < 3000; ++i) text += std::string(lines[i % 8]) + " " + std::to_string(i) + "\n";
  const std::string id = open(text);
  auto all = registry.call("get_lines", {{"fileId", id}, {"start", 0}, {"end", 5000}});
  ASSERT_TRUE(all.has_value());
  for (const char* query : {"\u03BF\u03B4\u03BF\u03C3", "strasse", "\u0130STANBUL", "K 1", "ascii 7"}) {
    command_layer::Json want = command_layer::Json::array();
    const std::string needle = commands::case_fold(query);
    std::uint64_t n = 0;
    for (const auto& line : *all) {
      if (commands::case_fold(line["text"].get<std::string>()).find(needle) != std::string::npos) want.push_back(n);
      ++n;
    }
    // Makes sure that the comparison below is not between two empty lists.
    ASSERT_FALSE(want.empty()) << query;
    for (std::uint64_t min_bytes : {std::uint64_t{1}, file_model::split_parts::kMinPartBytes}) {
      file_model::split_parts::set_min_part_bytes(min_bytes);
      // caseInsensitive is left out while the wanted lines are folded, so the command has to fold
      // by default.
      auto r = registry.call("search_file_substring_lines", {{"fileId", id}, {"query", query}});
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(*r, want) << query << " parts of " << min_bytes;
    }
  }
}

}  // namespace
