#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "file_model/split_parts.hpp"
#include "log_fixture.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/engine/root_search.hpp"

using namespace regex_analysis;
using engine_test::memory_log;
using engine_test::TempDir;

namespace {

// Runs with the working folder moved to `dir` and moved back after.
struct InFolder {
  std::filesystem::path before = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
  ~InFolder() { std::filesystem::current_path(before); }
};

// A memory buffer's label names no file: with a file of that name in the
// working folder, every search type still searches the buffer's own lines.
TEST(RootSource, AMemoryBufferIsSearchedWhateverItsLabel) {
  TempDir dir;
  dir.write("pasted", "hit from the file on disk\n");
  InFolder here(dir.path);
  auto mem = memory_log("alpha\nhit in memory\n");
  EXPECT_FALSE(mem.file_on_disk().has_value());
  for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
    engine::RunStats stats;
    engine::CancelFlag cancel{false};
    auto found = engine::search_root_file("hit", type, mem, {stats, cancel, [](std::string) {}, 0});
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_EQ(found->rows.size(), 1u) << static_cast<int>(type);
    EXPECT_EQ(found->rows[0].displayText, "hit in memory");
    EXPECT_EQ(found->rows[0].lineNumber, 1u);

    // A whole run that is handed the label as if it were a path.
    model::RegexTree tree;
    tree.sessionId = "s";
    auto node = tree.add_node("root", "hit", "", type);
    ASSERT_TRUE(node.has_value());
    std::atomic<bool> stop{false};
    auto run = engine::run_from_node(tree, "root", mem, std::filesystem::path("pasted"), stop, [](std::string) {},
                                       {true, 2, 0});
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_EQ(tree.node(*node)->rows().size(), 1u);
    EXPECT_EQ(tree.node(*node)->rows()[0].displayText, "hit in memory");
  }
}

}  // namespace

namespace {

// A log whose part borders fall inside long lines and between the "\r" and
// "\n" of CRLF lines, with invalid bytes, empty lines and a match on the
// last line, which has no line break.
std::string border_log() {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    switch (i % 9) {
      case 0: text += "ERROR [db.pool] " + std::string(2000 + i % 500, 'x') + " status=503\n"; break;
      case 1: text += "WARN [auth] status=401 user=u" + std::to_string(i) + "\r\n"; break;
      case 2: text += "\r\n"; break;
      case 3: text += "ERROR [cache] bad \xFF bytes status=500\n"; break;
      case 4: text += "INFO caf\u00E9 status=200 id=" + std::to_string(i) + "\n"; break;
      default: text += "INFO [web] status=200 id=" + std::to_string(i) + "\n"; break;
    }
  }
  return text + "ERROR [tail] status=599";
}

struct MinPartBytes {
  explicit MinPartBytes(std::uint64_t b) { file_model::split_parts::set_min_part_bytes(b); }
  ~MinPartBytes() { file_model::split_parts::set_min_part_bytes(file_model::split_parts::kMinPartBytes); }
};

engine::SearchAnswer root(const std::string& pattern, model::SearchType type, file_model::buffer_trait::TextBuffer& buf,
                            std::vector<std::string>* progress = nullptr, std::uint64_t cap = 0) {
  engine::RunStats stats;
  engine::CancelFlag cancel{false};
  return engine::search_root_file(pattern, type, buf, {stats, cancel,
                                    [&](std::string s) { if (progress) progress->push_back(std::move(s)); }, cap});
}

}  // namespace

// Every search type gives the same rows (and the default type the same
// chunk messages) whether the file is searched as one or in many parts, and
// the default type the rows of its line-by-line scan.
TEST(RootSource, SplitFilesGiveTheRowsOfTheWholeFile) {
  TempDir dir;
  auto buf = engine_test::open_log(dir.write("borders.log", border_log()));
  // Patterns with groups whose literal is in lines they do not match, too.
  const char* patterns[] = {"status=5", R"(ERROR \[([a-z.]+)\].* status=(5[0-9]{2}))", R"(status=(\d+)$)",
                            R"(^\r?$)", "\\bINFO caf\u00E9", "tail", R"(\d{3}\r?$)", "x{900}",
                            R"(\[(auth|web)\] status=200)", R"(status=(\d+) id=\d*7$)"};
  for (const char* p : patterns) {
    for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
      std::vector<std::string> whole_msgs, split_msgs;
      engine::SearchAnswer whole = root(p, type, buf, &whole_msgs);
      ASSERT_TRUE(whole.has_value()) << p << ": " << whole.error();
      for (std::uint64_t min_bytes : {std::uint64_t{1}, std::uint64_t{4096}, std::uint64_t{100000}}) {
        MinPartBytes parts(min_bytes);
        split_msgs.clear();
        engine::SearchAnswer split = root(p, type, buf, &split_msgs);
        ASSERT_TRUE(split.has_value()) << p << ": " << split.error();
        EXPECT_TRUE(split->rows == whole->rows) << p << " type " << static_cast<int>(type) << " parts of " << min_bytes
                                                << ": " << split->rows.size() << " rows, not " << whole->rows.size();
        EXPECT_EQ(split_msgs, whole_msgs) << p;
      }
      if (type == model::SearchType::pcre2) {
        // A cap keeps the line-by-line scan; one above the row count cuts nothing.
        engine::SearchAnswer by_lines = root(p, type, buf, nullptr, 1'000'000);
        ASSERT_TRUE(by_lines.has_value());
        EXPECT_TRUE(by_lines->rows == whole->rows) << p;
      }
      EXPECT_FALSE(whole->rows.empty()) << p << " type " << static_cast<int>(type);
    }
  }
}

// A cancel during a split search of the default type keeps whole chunks
// from the file's start: its rows are a prefix of the full search's rows,
// and the search says it was cancelled.
TEST(RootSource, ACancelledSplitSearchKeepsAPrefix) {
  TempDir dir;
  auto buf = engine_test::open_log(
      dir.write("cancel.log", engine_test::numbered_log(30000, [](std::size_t i) { return i % 100 == 0; })));
  MinPartBytes parts(1);
  engine::SearchAnswer whole = root("hit", model::SearchType::pcre2, buf);
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->rows.size(), 300u);
  for (const char* at : {"Searching root file lines 0-5000", "Searching root file lines 5000-10000",
                         "Searching root file lines 20000-25000"}) {
    engine::RunStats stats;
    engine::CancelFlag cancel{false};
    std::vector<std::string> messages;
    auto r = engine::search_root_file("hit", model::SearchType::pcre2, buf, {stats, cancel,
                                        [&](std::string s) {
                                          if (s == at) cancel = true;
                                          messages.push_back(std::move(s));
                                        },
                                        0});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->cancelled) << at;
    ASSERT_LE(r->rows.size(), whole->rows.size());
    EXPECT_EQ(r->rows.size() % 50, 0u) << at;  // whole chunks only
    EXPECT_TRUE(std::equal(r->rows.begin(), r->rows.end(), whole->rows.begin())) << at;
    EXPECT_NE(std::find(messages.begin(), messages.end(), at), messages.end());
  }
}
