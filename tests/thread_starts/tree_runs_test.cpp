// Runs of a tree start no thread: the split searches, the row passes, the
// child searches over their parents' rows and the parallel branches all run
// on the one CPU pool, which starts its workers once. A pool that cannot
// start a thread still gives every run its rows, on the caller's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "../regex_analysis_engine/log_fixture.hpp"
#include "../regex_analysis_engine/tree_run.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "thread_count.hpp"
#include "util/cpu_pool.hpp"
#include "util/thread_pool.hpp"

using namespace regex_analysis;
using engine_test::add;
using engine_test::numbered_log;
using engine_test::rows_of;
using engine_test::TempDir;
using model::RegexTree;
using thread_starts::live_threads;
using thread_starts::threads_started;

namespace {

model::MappingAction prefix(std::uint32_t group, const std::string& text) {
  model::MappingAction a;
  a.id = fmt::format("act_{}", group);
  a.captureGroup = group;
  a.actionType = model::ActionType::prefix;
  a.params.text = text;
  return a;
}

// Top-level nodes of both search kinds (run as parallel branches), a row
// pass with an action, and children searching their parents' rows.
void build(RegexTree& t) {
  add(t, "hits", "root", "^hit (\\d+)$", model::SearchType::pcre2, "h$1").mappingActions = {prefix(1, "#")};
  add(t, "sevens", "hits", "^h#(\\d*7)$", model::SearchType::pcre2, "s$1");
  add(t, "streamed", "root", "^line (\\d*[05])$", model::SearchType::ripGrep, "l$1");
  add(t, "nines", "streamed", "9", model::SearchType::ripGrep);
  add(t, "all", "root", "(\\d+)$", model::SearchType::pcre2).mappingActions = {prefix(1, "~")};
}

constexpr const char* kNodes[] = {"hits", "sevens", "streamed", "nines", "all"};

struct TreeRun {
  bool ok = false;
  std::vector<engine::Rows> rows;
  std::size_t spilled = 0;  // nodes whose rows are on disk
};

// With `spill_dir`, nodes of more than 20000 rows keep them on disk.
TreeRun run_tree(file_model::buffer_trait::TextBuffer& file, int n, const std::filesystem::path* spill_dir = nullptr) {
  RegexTree tree;
  tree.sessionId = fmt::format("starts{}", n);
  if (spill_dir) tree.spillConfig = model::SpillConfig{*spill_dir, 20'001};
  build(tree);
  std::atomic<bool> cancel{false};
  regex_analysis::spill::LaunchLocks locks;
  auto stats = engine::run_from_node(tree, "root", file, std::nullopt, cancel, [](std::string) {},
                                       {.parallel = true, .max_workers = 4, .launch_locks = &locks});
  TreeRun r;
  r.ok = static_cast<bool>(stats);
  for (const char* id : kNodes) {
    r.rows.push_back(rows_of(tree, id));
    if (tree.node(id)->spill) ++r.spilled;
  }
  return r;
}

// The pool a test installs as the process's, as the composition does; the
// test holds it as the shared state would.
struct Installed {
  std::shared_ptr<util::thread_pool::ThreadPool> pool;
  explicit Installed(std::shared_ptr<util::thread_pool::ThreadPool> p) : pool(std::move(p)) {
    util::thread_pool::install_cpu_pool(pool);
  }
  ~Installed() {
    pool->shutdown();
    util::thread_pool::install_cpu_pool(nullptr);
  }
};

}  // namespace

TEST(ThreadStarts, RunsOfATreeStartNoThreadAfterThePoolIsWarm) {
  TempDir dir;
  auto file = engine_test::open_log(dir.write("starts.log", numbered_log(60'000, [](std::size_t i) { return i % 3 == 0; })));
  engine_test::SplitLimits limits(4, 4093);
  Installed cpu(std::make_shared<util::thread_pool::ThreadPool>(4, "cpu-test"));

  const TreeRun first = run_tree(file, 0);
  ASSERT_TRUE(first.ok);
  for (const auto& rows : first.rows) ASSERT_FALSE(rows.empty());
  // The first runs start pool workers (and the index writer); from then on
  // a thread starts only as the pool's last workers, up to its bound.
  for (int i = 1; i < 3; ++i) ASSERT_TRUE(run_tree(file, i).ok);
  const std::size_t started = threads_started();
  const std::size_t live = live_threads();
  const std::size_t workers = cpu.pool->worker_count();
  EXPECT_GT(started, 0u);  // the count sees the pool's workers start
  EXPECT_LE(workers, 4u);
  for (int i = 0; i < 20; ++i) {
    const TreeRun r = run_tree(file, 3 + i);
    ASSERT_TRUE(r.ok) << "run " << i;
    ASSERT_EQ(r.rows, first.rows) << "run " << i;
  }
  const std::size_t grown = cpu.pool->worker_count() - workers;
  EXPECT_LE(cpu.pool->worker_count(), 4u);
  EXPECT_EQ(threads_started(), started + grown);
  EXPECT_EQ(live_threads(), live + grown);
}

TEST(ThreadStarts, APoolThatIsRefusedEveryThreadStillRunsTheTreeOnTheCaller) {
  TempDir dir;
  auto file = engine_test::open_log(dir.write("refused.log", numbered_log(60'000, [](std::size_t i) { return i % 3 == 0; })));
  engine_test::SplitLimits limits(4, 4093);
  TreeRun want;
  {
    Installed cpu(std::make_shared<util::thread_pool::ThreadPool>(4, "cpu-test"));
    want = run_tree(file, 0);
    ASSERT_TRUE(want.ok);
  }
  // The system answers as it does when it has no thread or no memory left.
  const std::pair<const char*, util::thread_pool::ThreadPool::Starter> refusals[] = {
      {"no thread", [](std::function<void()>) -> std::thread {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       }},
      {"no memory", [](std::function<void()>) -> std::thread { throw std::bad_alloc(); }},
  };
  for (const auto& [what, starter] : refusals) {
    Installed cpu(std::make_shared<util::thread_pool::ThreadPool>(4, "cpu-test", starter));
    const std::size_t started = threads_started();
    const TreeRun got = run_tree(file, 1);
    ASSERT_TRUE(got.ok) << what;
    EXPECT_EQ(got.rows, want.rows) << what;
    EXPECT_EQ(cpu.pool->worker_count(), 0u) << what;
    EXPECT_EQ(threads_started(), started) << what;
    // Spilled, the pages are made by the threads that wait for them.
    const TreeRun spilled = run_tree(file, 2, &dir.path);
    ASSERT_TRUE(spilled.ok) << what;
    EXPECT_GT(spilled.spilled, 0u) << what;
    EXPECT_EQ(spilled.rows, want.rows) << what;
    EXPECT_EQ(cpu.pool->worker_count(), 0u) << what;
  }
}
