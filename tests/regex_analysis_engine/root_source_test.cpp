#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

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
    executor::RunStats stats;
    executor::CancelFlag cancel{false};
    auto found = executor::search_root_file("hit", type, mem, stats, cancel, [](std::string) {}, 0);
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
    auto run = executor::run_from_node(tree, "root", mem, std::filesystem::path("pasted"), stop, [](std::string) {},
                                       true, 2, 0);
    ASSERT_TRUE(run.has_value()) << run.error();
    ASSERT_EQ(tree.node(*node)->rows().size(), 1u);
    EXPECT_EQ(tree.node(*node)->rows()[0].displayText, "hit in memory");
  }
}

}  // namespace
