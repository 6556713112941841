#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "tree_run.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_reader.hpp"

using namespace regex_analysis;
using engine_test::memory_log;
using engine_test::numbered_log;
using engine_test::TempDir;
using engine_test::add;
using engine_test::rows_of;
using engine_test::run;
using model::RegexNode;
using model::RegexTree;
using engine::Rows;

namespace {

// Top-level nodes whose rows keep their shape, change it, multiply, get
// context lines or come from several patterns, and a child of one of them.
void sink_tree(RegexTree& t, model::SearchType type) {
  add(t, "plain", "root", "^hit (\\d+)$", type);
  add(t, "shaped", "root", "^(\\w+) (\\d+)$", type, "$1:$2").extraReplacements = {"", "#$2"};
  add(t, "around", "root", "hit (\\d*99)$", type).context = model::NodeContext{"", 1, 1, false};
  add(t, "both", "root", "hit (\\d*3)$", type).extraPatterns = {"line (\\d*7)$"};
  add(t, "child", "shaped", "hit:(\\d+)", model::SearchType::pcre2, "[$1]");
}

constexpr model::SearchType kTypes[] = {model::SearchType::pcre2, model::SearchType::ripGrep,
                                        model::SearchType::ripGrepPcre2};

}  // namespace

// A file on disk searched in small pieces on all cores, its rows handed to
// the nodes as they come, gives every node the rows, maxima, states and
// totals of the same tree run over the text held in memory: with a result
// cap reached inside a piece, and with the spill threshold crossed inside
// a piece (the node then spills every row past it).
TEST(RootSink, PiecesHandedOnGiveTheRowsOfTheRunInMemory) {
  TempDir dir;
  const std::string log = numbered_log(30'000, [](std::size_t i) { return i % 3 != 1; });
  auto file = engine_test::open_log(dir.write("sink.log", log));
  engine_test::SplitLimits pieces(std::nullopt, 4093);  // about 370 lines a piece
  for (auto type : kTypes) {
    for (std::uint64_t cap : {0u, 7'777u}) {
      for (bool spill : {false, true}) {
        RegexTree want;
        sink_tree(want, model::SearchType::pcre2);
        auto mem = memory_log(log);
        auto in_memory = run(want, mem, cap);
        ASSERT_TRUE(in_memory.stats) << in_memory.stats.error();

        RegexTree got;
        got.sessionId = "ra_sink" + std::to_string(static_cast<int>(type)) + std::to_string(cap) + (spill ? "s" : "");
        if (spill) got.spillConfig = model::SpillConfig{dir.path, 5'001};
        sink_tree(got, type);
        auto streamed = run(got, file, cap);
        ASSERT_TRUE(streamed.stats) << streamed.stats.error();
        const std::string what = fmt::format("type {} cap {} spill {}", static_cast<int>(type), cap, spill);
        EXPECT_EQ(streamed.stats->totalResults, in_memory.stats->totalResults) << what;
        EXPECT_EQ(streamed.stats->warnings, in_memory.stats->warnings) << what;
        for (const char* id : {"plain", "shaped", "around", "both", "child"}) {
          const Rows expected = rows_of(want, id);
          ASSERT_FALSE(expected.empty()) << what << " " << id;
          EXPECT_TRUE(rows_of(got, id) == expected) << what << " " << id << ": " << rows_of(got, id).size()
                                                    << " rows, not " << expected.size();
          EXPECT_EQ(got.node(id)->captureMaxText, want.node(id)->captureMaxText) << what << " " << id;
          EXPECT_EQ(got.node(id)->state, want.node(id)->state) << what << " " << id;
        }
        if (spill) {
          EXPECT_TRUE(got.node("plain")->spill) << what;
          EXPECT_TRUE(got.node("shaped")->spill) << what;
        }
        if (cap != 0 && type == model::SearchType::pcre2) {
          EXPECT_EQ(std::count(streamed.progress.begin(), streamed.progress.end(),
                               "Result cap (7777) reached — search stopped early"),
                    std::count(in_memory.progress.begin(), in_memory.progress.end(),
                               "Result cap (7777) reached — search stopped early"));
        }
      }
    }
  }
}

// A cancel in the middle of a streamed search keeps a prefix of the rows
// the whole run gives (through the node's template as far as it got,
// spilled or not), marks the node stopped, counts nothing and runs no child.
TEST(RootSink, ACancelMidRunKeepsAPrefixOfTheRows) {
  TempDir dir;
  const std::string log = numbered_log(40'000, [](std::size_t i) { return i % 2 == 0; });
  auto file = engine_test::open_log(dir.write("cancel.log", log));
  engine_test::SplitLimits pieces(std::nullopt, 4093);
  auto tree_of = [](RegexTree& t, model::SearchType type) {
    add(t, "n", "root", "^hit (\\d+)$", type, "h$1");
    add(t, "child", "n", "h", model::SearchType::pcre2);
  };
  for (auto type : kTypes) {
    RegexTree whole;
    tree_of(whole, type);
    auto full = run(whole, file, 0);
    ASSERT_TRUE(full.stats) << full.stats.error();
    const Rows all = rows_of(whole, "n");
    ASSERT_EQ(all.size(), 20'000u);
    for (bool spill : {false, true}) {
      RegexTree t;
      t.sessionId = "ra_cancel" + std::to_string(static_cast<int>(type)) + (spill ? "s" : "");
      if (spill) t.spillConfig = model::SpillConfig{dir.path, 1'000};
      tree_of(t, type);
      // The template's progress comes every thousand rows.
      auto r = run(t, file, 0, [](const std::string& s) { return s.starts_with("Applying actions... 3000/"); });
      ASSERT_TRUE(r.stats) << r.stats.error();
      const std::string what = fmt::format("type {} spill {}", static_cast<int>(type), spill);
      EXPECT_TRUE(r.stats->cancelled) << what;
      EXPECT_EQ(r.stats->totalResults, 0u) << what;
      EXPECT_EQ(t.node("n")->state, model::NodeState::error) << what;
      EXPECT_EQ(t.node("child")->state, model::NodeState::idle) << what;
      const Rows kept = rows_of(t, "n");
      EXPECT_GE(kept.size(), 3'000u) << what;
      EXPECT_LT(kept.size(), all.size()) << what;
      ASSERT_LE(kept.size(), all.size());
      // Rows the stopped template never reached keep the line's own text.
      std::size_t done = 0;
      while (done < kept.size() && kept[done] == all[done]) ++done;
      EXPECT_GE(done, 3'000u) << what;
      for (std::size_t i = done; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].lineNumber, all[i].lineNumber) << what << " row " << i;
        EXPECT_EQ(kept[i].displayText, "hit " + std::to_string(kept[i].lineNumber)) << what << " row " << i;
      }
      if (spill) { EXPECT_TRUE(t.node("n")->spill) << what; }
    }
  }
}
