// Which siblings form sub-branch groups, how a group is cut into chunks by
// the worker cap, and what the group's parent looks like afterwards.
#include <atomic>
#include <map>
#include <mutex>

#include "parallel_fixture.hpp"
#include "regex_analysis/engine/worker_threads.hpp"

using namespace parallel_test;
using engine::WorkerKind;

namespace {

std::mutex g_lock;
std::map<std::string, int> g_start_index;  // sub-branch id -> order of its start

void record(WorkerKind kind, const std::string& id) {
  if (kind != WorkerKind::sub_branch) return;
  std::lock_guard g(g_lock);
  const int index = static_cast<int>(g_start_index.size());
  g_start_index[id] = index;
}

struct Recording {
  Recording() { g_start_index.clear(); }
};

// Chunk number of each started sub-branch, from its start position.
std::map<std::string, int> chunks(std::size_t cap) {
  std::map<std::string, int> out;
  for (const auto& [id, index] : g_start_index) out[id] = static_cast<int>(index / static_cast<int>(cap));
  return out;
}

}  // namespace

TEST(SubBranches, GroupsAndChunks) {
  TempDir dir;
  const auto log = dir.write("svc.log", service_log(200));
  auto buf = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
  ASSERT_TRUE(buf) << buf.error();

  struct Case {
    const char* name;
    std::vector<bool> var_activity;  // per child A, B, C, ...
    std::size_t cap;
    std::map<std::string, int> want_chunks;
    int groups;
  };
  const std::vector<Case> cases = {
      {"five free children, cap 2", {false, false, false, false, false}, 2, {{"A", 0}, {"B", 0}, {"C", 1}, {"D", 1}, {"E", 2}}, 1},
      {"a writer between single free children", {false, true, false}, 4, {}, 0},
      // C runs on this thread; [A, B] and [D, E] are two groups of one chunk.
      {"a writer splits two groups", {false, false, true, false, false}, 4, {{"A", 0}, {"B", 0}, {"D", 0}, {"E", 0}}, 2},
      {"a group of one chunk", {false, false, false}, 4, {{"A", 0}, {"B", 0}, {"C", 0}}, 1},
  };
  for (const auto& c : cases) {
    RegexTree tree;
    add(tree, "p", "root", "svc=(\\w+) user=(\\w+)", "$1 $2");
    for (std::size_t i = 0; i < c.var_activity.size(); ++i) {
      const std::string id(1, static_cast<char>('A' + i));
      auto& n = add(tree, id, "p", "^(\\w+) (u" + std::to_string(i) + "\\d*)$");
      if (c.var_activity[i]) n.mappingActions = {assign_global("g" + id)};
      add(tree, id + "_x", id, "u\\d");  // grandchildren run inside the worker
    }
    RegexTree seq_tree = tree.full_clone();
    auto seq = run(seq_tree, *buf, false, 1);
    ASSERT_TRUE(seq.result) << c.name;

    engine::CancelFlag cancel{false};
    {
      Recording rec;
      auto r = run(tree, *buf, true, c.cap, cancel, "p", &record);
      ASSERT_TRUE(r.result) << c.name << ": " << r.result.error();
      // No progress of a sub-branch reaches the run; the counters do.
      for (const auto& [id, chunk] : c.want_chunks)
        EXPECT_FALSE(has_line(r.progress, "Processing node '" + id + "'")) << c.name << " " << id;
      EXPECT_EQ(r.result->totalResults, seq.result->totalResults) << c.name;
      EXPECT_EQ(r.result->regexOps, seq.result->regexOps) << c.name;
    }
    EXPECT_EQ(chunks(c.cap), c.want_chunks) << c.name;
    for (const auto& [id, n] : seq_tree.nodes) EXPECT_EQ(tree.node(id)->rows(), n.rows()) << c.name << " " << id;
    // A parent whose rows were shared with a group counts that as one write
    // per group.
    EXPECT_EQ(tree.node("p")->resultsVersion, seq_tree.node("p")->resultsVersion + c.groups) << c.name;
  }
}

TEST(SubBranches, OnlyBelowTopLevelNodes) {
  TempDir dir;
  const auto log = dir.write("svc.log", service_log(200));
  auto buf = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
  ASSERT_TRUE(buf) << buf.error();
  RegexTree tree;
  add(tree, "p", "root", "svc=(\\w+) user=(\\w+)", "$1 $2");
  add(tree, "q", "p", "(\\w+) (\\w+)");
  for (const char* id : {"q1", "q2", "q3"}) add(tree, id, "q", "u\\d");
  Recording rec;
  engine::CancelFlag cancel{false};
  auto r = run(tree, *buf, true, 4, cancel, "p", &record);
  ASSERT_TRUE(r.result) << r.result.error();
  // p's only child q runs on this thread; q's children are one level deeper.
  EXPECT_TRUE(g_start_index.empty());
  EXPECT_TRUE(has_line(r.progress, "Processing node 'q2'"));
}
