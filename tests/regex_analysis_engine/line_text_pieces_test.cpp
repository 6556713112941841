// The searches of a log's lines in order (the capped default type, the
// log-lines search, the window pass): on an indexed file read in blocks and
// on a buffer in memory they see the lines the buffer gives, and their
// state (cap, cancel, row index, messages, counters) runs across blocks and
// pieces as one line-by-line scan's. A buffer in memory is read a piece at
// a time, only after the piece's begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_fixture.hpp"
#include "regex_analysis/engine/line_text_pieces.hpp"
#include "regex_analysis/engine/root_search.hpp"
#include "row_helpers.hpp"

using namespace regex_analysis::engine;
using namespace engine_test;
using regex_analysis::model::NodeWindow;

namespace {

CancelFlag not_cancelled{false};

// 12,000 lines of about 300 bytes, so that each chunk of 5,000 lines spans
// several blocks; every third holds "hit".
std::string long_lines_log() {
  std::string s;
  const std::string pad(290, 'x');
  for (std::size_t i = 0; i < 12000; ++i) s += (i % 3 == 0 ? "hit " : "line ") + std::to_string(i) + " " + pad + "\n";
  return s;
}

struct Seen {
  std::vector<std::string> messages;
  std::vector<std::uint64_t> lines;
  std::uint64_t ops = 0;
  bool cancelled = false;
};

}  // namespace

// Every line reaches the search as the buffer reads it: a line end of
// "\r\n", trailing "\r"s and an invalid byte are those of the buffer's own
// lines, for the capped default type and the log-lines search alike.
TEST(LinesInOrder, AFileIsSearchedInTheTextsItsBufferGives) {
  TempDir dir;
  std::string text = "first\r\nsecond\n\xff bad byte\n\nCR only\r\r\nin\rside\n";
  for (int i = 0; i < 3000; ++i) text += "filler line " + std::to_string(i) + "\n";
  text += "last without newline";
  auto buf = open_log(dir.write("mixed.log", text));
  const std::uint64_t n = buf.metadata().line_count;
  auto want = buf.read_lines_direct(0, n);
  ASSERT_TRUE(want);
  const auto texts = [](const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.displayText);
    return out;
  };
  std::vector<std::string> want_texts;
  for (const auto& l : *want) want_texts.push_back(l.text);

  RunStats stats;
  auto capped = search_file_buffered("", buf, {stats, not_cancelled, [](std::string) {}, n + 10});
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_EQ(texts(capped->rows), want_texts);
  LogLinesSearch what{{""}, false, 1, n, nullptr, true, "n"};
  auto ranged = search_log_lines(buf, what, {stats, not_cancelled, [](std::string) {}, 0});
  ASSERT_TRUE(ranged) << ranged.error();
  EXPECT_EQ(texts(ranged->rows), want_texts);
}

// A cap reached inside a chunk that spans several blocks stops where the
// line-by-line scan stops, with the same messages, rows and engine calls,
// whether the lines come from the file's blocks or from memory.
TEST(LinesInOrder, CapAndRowLoopRunAcrossBlocksAndPieces) {
  TempDir dir;
  const std::string text = long_lines_log();
  auto file = open_log(dir.write("long.log", text));
  auto memory = memory_log(text);
  const auto run = [](TextBuffer& buf, bool log_lines) {
    const std::uint64_t cap = log_lines ? 4000 : 2400;
    Seen out;
    RunStats stats;
    const SearchEnv env{stats, not_cancelled, [&](std::string s) { out.messages.push_back(std::move(s)); }, cap};
    LogLinesSearch what{{"^hit (\\d+)", "^line 1\\d "}, true, {}, {}, nullptr, false, "m"};
    auto r = log_lines ? search_log_lines(buf, what, env) : search_file_buffered("^hit (\\d+)", buf, env);
    EXPECT_TRUE(r) << r.error();
    if (r) {
      out.lines = lines_of(r->rows);
      out.cancelled = r->cancelled;
    }
    out.ops = stats.regexOps;
    return out;
  };
  const Seen capped = run(file, false);
  EXPECT_EQ(capped.messages,
            (std::vector<std::string>{"Searching root file lines 0-5000", "Searching root file lines 5000-10000",
                                      "Result cap (2400) reached — search stopped early"}));
  ASSERT_EQ(capped.lines.size(), 2400u);
  EXPECT_EQ(capped.lines.back(), 7197u);
  EXPECT_EQ(capped.ops, 7199u);  // 5000 + lines 5000..7198, the last noticing the cap
  EXPECT_FALSE(capped.cancelled);

  const Seen multi = run(file, true);
  ASSERT_EQ(multi.lines.size(), 4000u);
  EXPECT_EQ(multi.messages.back(), "Result cap (4000) reached at parent index 9775/12000");
  EXPECT_EQ(multi.messages.front(), "Multi-pattern search... 0/12000");
  EXPECT_FALSE(multi.cancelled);

  for (bool log_lines : {false, true}) {
    const Seen from_memory = run(memory, log_lines);
    const Seen from_file = log_lines ? multi : capped;
    EXPECT_EQ(from_memory.messages, from_file.messages) << log_lines;
    EXPECT_EQ(from_memory.lines, from_file.lines) << log_lines;
    EXPECT_EQ(from_memory.ops, from_file.ops) << log_lines;
  }
}

// The window pass reads past block ends to the end token and the search
// keeps the window's lines only.
TEST(LinesInOrder, AWindowAcrossBlocksKeepsItsLines) {
  TempDir dir;
  auto buf = open_log(dir.write("long.log", long_lines_log()));
  RunStats stats;
  NodeWindow window{"hit 3300 ", "hit 9000 ", 0, 0};
  LogLinesSearch what{{"^hit (\\d+)"}, false, {}, {}, &window, true, "w"};
  std::vector<std::string> messages;
  auto r = search_log_lines(buf, what, {stats, not_cancelled, [&](std::string s) { messages.push_back(s); }, 0});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(messages.front(), "Searching 5701 constrained lines for node 'w'");
  ASSERT_EQ(r->rows.size(), 1901u);
  EXPECT_EQ(r->rows.front().lineNumber, 3300u);
  EXPECT_EQ(r->rows.back().lineNumber, 9000u);
}

namespace {

// A buffer in memory that notes its reads and fails one from line 99.
class NotedReads final : public file_model::in_memory_buffer_manager::InMemoryBufferManager {
 public:
  explicit NotedReads(InMemoryBufferManager b) : InMemoryBufferManager(std::move(b)) {}
  std::expected<file_model::buffer_trait::Lines, std::string> read_lines_direct(std::uint64_t a,
                                                                                std::uint64_t b) override {
    reads.emplace_back(a, b);
    if (a == 99) return std::unexpected(std::string("Read error at line 99: gone"));
    return InMemoryBufferManager::read_lines_direct(a, b);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;
};

// Notes what it sees, declining piece 1.
class Noting final : public TextSearcher {
 public:
  bool begin(std::size_t piece, const file_model::split_parts::LineRange&) override {
    seen.push_back("begin " + std::to_string(piece));
    return piece != 1;
  }
  std::expected<void, std::string> end(std::size_t piece) override {
    seen.push_back("end " + std::to_string(piece));
    return {};
  }
  std::vector<std::string> seen;

 private:
  std::expected<bool, std::string> text(std::uint64_t n, std::string_view t) override {
    seen.push_back(std::to_string(n) + ":" + std::string(t));
    return true;
  }
};

}  // namespace

// Each piece is read whole after its begin, one searcher sees them all in
// order, a declined piece is never read and a stop reads nothing more; a
// read's error is the answer as the buffer gives it.
TEST(LinesInOrder, ABufferInMemoryIsReadPieceByPieceAfterEachBegin) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "l" + std::to_string(i) + "\n";
  NotedReads buf(file_model::in_memory_buffer_manager::InMemoryBufferManager::from_text("f", "pasted", text));
  std::vector<std::size_t> taken;
  Noting searcher;
  auto done = search_lines_in_order(buf, 3, 14, 4, searcher, [&](std::size_t i) {
    taken.push_back(i);
    return true;
  });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(buf.reads, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 7}, {11, 14}}));
  EXPECT_EQ(searcher.seen, (std::vector<std::string>{"begin 0", "3:l3", "4:l4", "5:l5", "6:l6", "end 0", "begin 1",
                                                     "begin 2", "11:l11", "12:l12", "13:l13", "end 2"}));

  buf.reads.clear();
  taken.clear();
  done = search_lines_in_order(buf, 3, 14, 4, searcher, [&](std::size_t i) {
    taken.push_back(i);
    return false;
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(taken, (std::vector<std::size_t>{0}));
  EXPECT_EQ(buf.reads.size(), 1u);

  done = search_lines_in_order(buf, 99, 100, 4, searcher, [](std::size_t) { return true; });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Read error at line 99: gone");
}
