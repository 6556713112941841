// Top-level nodes that keep their lines as found take their search's rows as
// line pieces (line, offset, length, group spans) that are never built as
// rows: each search type must leave in such a node exactly the rows, and
// the longest values, that its list form finds, over lines that end in
// CRLF, hold invalid bytes, are empty, or end the file without a line end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "tree_run.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/engine/root_search.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"

using namespace regex_analysis;
using engine_test::TempDir;
using engine::Rows;

namespace {

// Lines of every awkward kind, over and over, so that each kind falls on
// the first and the last line of some piece; the last line has no "\n".
std::string awkward_log() {
  std::string s;
  for (int i = 0; i < 1500; ++i) {
    switch (i % 7) {
      case 0: s += fmt::format("hit {} x\r\n", i); break;              // CRLF
      case 1: s += fmt::format("hit \xff\xfe {} ab\n", i); break;      // repaired bytes
      case 2: s += "\n"; break;                                        // empty
      case 3: s += fmt::format("hit {} \xc3\xa9t\xc3\xa9\n", i); break;  // non-ASCII
      case 4: s += fmt::format("line {}\r\r\n", i); break;             // two CRs
      case 5: s += fmt::format("hit {}{}\n", i, std::string(i / 10, 'w')); break;
      default: s += fmt::format("other {} x\n", i); break;
    }
  }
  return s + "hit 9999 last";
}

// A node of the root with nothing that changes its rows.
model::RegexTree one_node(const std::string& pattern, model::SearchType type) {
  model::RegexTree tree;
  tree.sessionId = "line-rows";
  model::RegexNode n = model::RegexNode::make("n", tree.rootId);
  n.searchPattern = pattern;
  n.searchType = type;
  tree.node(tree.rootId)->children.push_back("n");
  tree.nodes.put("n", std::move(n));
  return tree;
}

std::map<std::string, std::string> maxima_of(const Rows& rows) {
  spill::CaptureMaxima m;
  for (const auto& r : rows) m.fold(r);
  return m.take();
}

constexpr model::SearchType kTypes[] = {model::SearchType::pcre2, model::SearchType::ripGrep,
                                        model::SearchType::ripGrepPcre2};

}  // namespace

TEST(LineRows, NodesKeepTheRowsAndMaximaTheirSearchFinds) {
  TempDir dir;
  const auto path = dir.write("awkward.log", awkward_log());
  auto file = engine_test::open_log(path);
  engine_test::SplitLimits pieces(std::nullopt, 512);  // about 25 lines a piece
  // Literals, every line, groups that take no part, a group at the line's
  // end, a match only before the stripped "\r" (no groups on the row's
  // text), non-ASCII, no match at all, and a named group (kept as rows).
  const char* patterns[] = {"hit",         "^",          "hit (\\d+)( x)?( ab)?", "(\\w+)$", "x\\r$",
                            "\xc3\xa9t",   "(\\d+)(w*)", "nothing here",         "hit (?P<num>\\d+)"};
  for (auto type : kTypes) {
    for (const char* pattern : patterns) {
      for (std::uint64_t cap : {0u, 400u}) {
        const std::string what = fmt::format("type {} pattern '{}' cap {}", static_cast<int>(type), pattern, cap);
        std::atomic<bool> cancel{false};
        engine::RunStats list_stats;
        auto listed = engine::search_root_file(pattern, type, file, {list_stats, cancel, [](std::string) {}, cap});
        ASSERT_TRUE(listed) << what << ": " << listed.error();

        auto tree = one_node(pattern, type);
        auto ran = engine::run_from_node(tree, tree.rootId, file, std::nullopt, cancel, [](std::string) {},
                                           {false, 1, cap});
        ASSERT_TRUE(ran) << what << ": " << ran.error();
        const auto& node = *tree.node("n");
        const Rows got = node.rows().to_vector();
        EXPECT_EQ(got.size(), listed->rows.size()) << what;
        EXPECT_TRUE(got == listed->rows) << what;
        EXPECT_EQ(node.captureMaxText, maxima_of(listed->rows)) << what;
        EXPECT_EQ(ran->totalResults, listed->rows.size()) << what;
      }
    }
  }
}

// Every row of such a node refers to its line, a repaired one too: with the
// log overwritten in place after the run, every row reads the new bytes
// (where a row whose text was not its line's bytes used to hold a copy).
TEST(LineRows, EveryRowOfANodeKeptAsFoundRefersToItsLine) {
  TempDir dir;
  const std::string log = "hit 1\r\nhit \xff 2\nmiss\nhit 3";
  const auto path = dir.write("refer.log", log);
  auto file = engine_test::open_log(path);
  for (auto type : kTypes) {
    auto tree = one_node("hit", type);
    std::atomic<bool> cancel{false};
    auto ran = engine::run_from_node(tree, tree.rootId, file, std::nullopt, cancel, [](std::string) {}, {false, 1, 0});
    ASSERT_TRUE(ran) << ran.error();
    std::string same_length = log;
    for (char& c : same_length)
      if (c != '\n') c = 'z';
    std::ofstream(path, std::ios::binary | std::ios::in) << same_length;
    const Rows got = tree.node("n")->rows().to_vector();
    ASSERT_EQ(got.size(), 3u) << static_cast<int>(type);
    EXPECT_EQ(got[0].displayText, "zzzzz") << static_cast<int>(type);
    EXPECT_EQ(got[1].displayText, "zzzzzzz") << static_cast<int>(type);
    EXPECT_EQ(got[2].displayText, "zzzzz") << static_cast<int>(type);
    std::ofstream(path, std::ios::binary | std::ios::in) << log;
  }
}
