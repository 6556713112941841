// Workers that throw or fail, cancellation reaching every worker, the
// progress lines of the scheduler and the worker cap.
#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <new>
#include <set>

#include "command_layer/runtime.hpp"
#include "file_model/in_memory_buffer_manager.hpp"
#include "parallel_fixture.hpp"
#include "regex_analysis/engine/worker_threads.hpp"

using namespace parallel_test;
using engine::WorkerKind;

namespace {

// What the start hook does in the current test.
struct HookPlan {
  WorkerKind kind = WorkerKind::branch;
  std::string throw_for;                 // a branch id whose worker throws
  bool out_of_memory = false;            // it throws as a failed allocation does
  engine::CancelFlag* cancel = nullptr;  // set once `line_up` workers started
  std::latch* line_up = nullptr;
  std::mutex lock;
  std::set<std::string> started;
};
HookPlan* g_plan = nullptr;

void hook(WorkerKind kind, const std::string& id) {
  HookPlan& p = *g_plan;
  if (kind != p.kind) return;
  {
    std::lock_guard g(p.lock);
    p.started.insert(id);
  }
  if (id == p.throw_for) {
    if (p.out_of_memory) throw std::bad_alloc();
    throw std::runtime_error("worker fault");
  }
  if (p.line_up) {
    p.line_up->arrive_and_wait();
    p.cancel->store(true);
  }
}

struct HookScope {
  explicit HookScope(HookPlan& plan) { g_plan = &plan; }
  ~HookScope() { g_plan = nullptr; }
};

struct Fixture {
  TempDir dir;
  std::filesystem::path log = dir.write("svc.log", service_log(300));
  file_model::buffer_manager::BufferManager buf = [&] {
    auto b = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
    if (!b) throw std::runtime_error(b.error());
    return std::move(*b);
  }();
};

// Four top-level branches b0..b3, each with children c0..c3 below it.
RegexTree four_by_four() {
  RegexTree t;
  for (int i = 0; i < 4; ++i) {
    const auto b = fmt::format("b{}", i);
    add(t, b, "root", fmt::format("svc=(\\w+) user=(u{})", i + 1), "$1 $2");
    for (int j = 0; j < 4; ++j) add(t, fmt::format("{}_c{}", b, j), b, fmt::format("^(\\w+) u{}$", i + 1));
  }
  return t;
}

}  // namespace

TEST(ParallelFailures, ThrowingWorkersGiveTheirTextAndTheRunCanGoOn) {
  Fixture f;
  struct Case {
    WorkerKind kind;
    std::string throw_for;
    std::string want;
    std::string from;  // a sub-branch group also forms in a run from its parent
    bool out_of_memory = false;
  };
  RegexTree plain = four_by_four();
  ASSERT_TRUE(run(plain, f.buf, false, 1).result);
  for (const Case& c : {Case{WorkerKind::branch, "b2", "Parallel branch worker panicked", "root"},
                        Case{WorkerKind::sub_branch, "b0_c1", "Sub-branch worker panicked", "b0"},
                        Case{WorkerKind::branch, "b2", "out of memory while running the parallel branch 'b2'", "root", true},
                        Case{WorkerKind::sub_branch, "b0_c1", "out of memory while running the sub-branch 'b0_c1'", "b0",
                             true}}) {
    RegexTree tree = four_by_four();
    HookPlan plan;
    plan.kind = c.kind;
    plan.throw_for = c.throw_for;
    plan.out_of_memory = c.out_of_memory;
    {
      HookScope scope(plan);
      engine::CancelFlag cancel{false};
      auto r = run(tree, f.buf, true, 2, cancel, c.from, &hook);
      ASSERT_FALSE(r.result);
      EXPECT_EQ(r.result.error(), c.want);
    }
    if (c.kind == WorkerKind::branch) {
      // Chunks [b0, b1] then [b2, b3]: the first chunk is merged, nothing
      // of the failing one (b3 ran but is discarded).
      EXPECT_EQ(tree.node("b0")->state, NodeState::success);
      EXPECT_EQ(tree.node("b1_c3")->state, NodeState::success);
      EXPECT_EQ(tree.node("b2")->state, NodeState::idle);
      EXPECT_EQ(tree.node("b3")->state, NodeState::idle);
      EXPECT_TRUE(plan.started.contains("b3"));
    } else {
      // b0's group [c0, c1] fails: neither sibling is merged; the parent's
      // rows are back.
      EXPECT_EQ(tree.node("b0_c0")->state, NodeState::idle);
      EXPECT_EQ(tree.node("b0_c1")->state, NodeState::idle);
      EXPECT_EQ(tree.node("b0")->rows(), plain.node("b0")->rows());
      EXPECT_TRUE(plan.started.contains("b0_c0"));
      EXPECT_FALSE(plan.started.contains("b0_c2"));
    }
    // The process is intact: the same tree runs to the end afterwards.
    auto again = run(tree, f.buf, true, 2);
    ASSERT_TRUE(again.result) << again.result.error();
    EXPECT_EQ(tree.node("b3_c3")->state, NodeState::success);
  }
}

TEST(ParallelFailures, AWorkersErrorTextFailsTheRunUnchanged) {
  Fixture f;
  struct Case {
    const char* name;
    std::function<void(RegexTree&)> spoil;
    std::vector<std::string> merged;  // branches of earlier chunks, merged before the failure
    std::vector<std::string> lost;    // branches of the failing chunk
  };
  const std::vector<Case> cases = {
      {"a search error below a branch", [](RegexTree& t) { t.node("b1_c2")->searchPattern = "(unclosed"; }, {},
       {"b0", "b1", "b1_c3", "b2", "b3"}},
      {"a top-level id that names no node", [](RegexTree& t) { t.node("root")->children.push_back("ghost"); },
       {"b0", "b3_c1"}, {}},
  };
  for (const auto& c : cases) {
    RegexTree tree = four_by_four();
    c.spoil(tree);
    RegexTree seq_tree = tree.full_clone();
    auto seq = run(seq_tree, f.buf, false, 1);
    ASSERT_FALSE(seq.result) << c.name;
    auto par = run(tree, f.buf, true, 4);
    ASSERT_FALSE(par.result) << c.name;
    EXPECT_EQ(par.result.error(), seq.result.error()) << c.name;
    for (const auto& id : c.merged) EXPECT_EQ(tree.node(id)->state, NodeState::success) << c.name << " " << id;
    for (const auto& id : c.lost) EXPECT_EQ(tree.node(id)->state, NodeState::idle) << c.name << " " << id;
  }
}

TEST(ParallelFailures, CancelReachesEveryWorkerAndStopsLaterChunks) {
  Fixture f;
  RegexTree plain = four_by_four();
  ASSERT_TRUE(run(plain, f.buf, false, 1).result);
  for (WorkerKind kind : {WorkerKind::branch, WorkerKind::sub_branch}) {
    RegexTree tree = four_by_four();
    engine::CancelFlag cancel{false};
    std::latch line_up(2);  // the two workers of the first chunk
    HookPlan plan;
    plan.kind = kind;
    plan.cancel = &cancel;
    plan.line_up = &line_up;
    HookScope scope(plan);
    auto r = run(tree, f.buf, true, 2, cancel, kind == WorkerKind::branch ? "root" : "b0", &hook);
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_TRUE(r.result->cancelled);
    if (kind == WorkerKind::branch) {
      EXPECT_EQ(plan.started, (std::set<std::string>{"b0", "b1"}));
      for (const char* id : {"b0", "b1", "b2", "b3"}) EXPECT_EQ(tree.node(id)->state, NodeState::idle) << id;
    } else {
      // b0 ran on this thread; its first sub-branch chunk saw the flag, the
      // second chunk never started; b0 keeps its rows.
      EXPECT_EQ(plan.started, (std::set<std::string>{"b0_c0", "b0_c1"}));
      EXPECT_EQ(tree.node("b0")->state, NodeState::success);
      EXPECT_EQ(tree.node("b0")->rows(), plain.node("b0")->rows());
      for (const char* id : {"b0_c0", "b0_c1", "b0_c2", "b0_c3"}) EXPECT_EQ(tree.node(id)->state, NodeState::idle) << id;
    }
  }
}

TEST(ParallelScheduler, ProgressLinesAndWhenLayersRunInParallel) {
  Fixture f;
  struct Case {
    const char* name;
    bool parallel;
    bool with_path;
    std::size_t workers;
    bool scheduler_line;
    bool layer_line;
  };
  for (const Case& c : {Case{"parallel", true, true, 4, true, true},
                        Case{"no file path", true, false, 4, false, false},
                        Case{"cap of one", true, true, 1, true, false},
                        Case{"parallel off", false, true, 4, false, false}}) {
    RegexTree tree = four_by_four();
    engine::CancelFlag cancel{false};
    util::thread_pool::ThreadPool pool(4, "run-test");
    std::vector<std::string> progress;
    const std::optional<std::filesystem::path> path = c.with_path ? std::optional(f.log) : std::nullopt;
    auto r = engine::run_from_node(tree, "root", f.buf, path, cancel,
                                     [&](std::string s) { progress.push_back(std::move(s)); },
                                     {.parallel = c.parallel, .max_workers = c.workers, .cpu_pool = &pool});
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(has_line(progress, "Parallel top-level scheduler enabled (layered mode)"), c.scheduler_line) << c.name;
    EXPECT_EQ(has_line(progress, "Executing layer 0 with 4 branches in parallel"), c.layer_line) << c.name;
    // Worker progress is discarded; branches on this thread report theirs.
    EXPECT_EQ(has_line(progress, "Processing node 'b1'"), !c.layer_line) << c.name;
    EXPECT_EQ(tree.node("b3_c3")->state, NodeState::success) << c.name;
  }
}

TEST(ParallelScheduler, LayersFollowTheGlobalsAndWorkersSeeEarlierLayers) {
  Fixture f;
  RegexTree tree;
  add(tree, "z", "root", "ERROR svc=(\\w+)").mappingActions = {assign_global("svc")};
  add(tree, "y", "root", "WARN svc=(\\w+)").mappingActions = {prefix("%g:svc%-")};
  add(tree, "x", "root", "DEBUG svc=(\\w+)").mappingActions = {prefix("%g:svc%+")};
  add(tree, "w", "root", "INFO svc=(\\w+)");
  auto r = run(tree, f.buf, true, 4);
  ASSERT_TRUE(r.result) << r.result.error();
  EXPECT_TRUE(has_line(r.progress, "Executing layer 0 with 2 branches in parallel"));
  EXPECT_TRUE(has_line(r.progress, "Executing layer 1 with 2 branches in parallel"));
  const std::string last = tree.variables.find("%g:svc%")->value;
  ASSERT_FALSE(tree.node("y")->rows().empty());
  EXPECT_NE(tree.node("y")->rows()[0].displayText.find(last + "-"), std::string::npos);
  EXPECT_NE(tree.node("x")->rows()[0].displayText.find(last + "+"), std::string::npos);
}

TEST(ParallelScheduler, WorkerCapComesFromTheArgumentWithinTheThreadsSetting) {
  const std::size_t hw = std::thread::hardware_concurrency() == 0 ? 2 : std::thread::hardware_concurrency();
  EXPECT_EQ(engine::resolve_worker_cap(0, command_layer::runtime::thread_cap()), hw);
  EXPECT_EQ(engine::resolve_worker_cap(5, command_layer::runtime::thread_cap()), 5u);
  command_layer::runtime::set_thread_count(3);
  EXPECT_EQ(engine::resolve_worker_cap(0, command_layer::runtime::thread_cap()), std::min<std::size_t>(hw, 3));
  EXPECT_EQ(engine::resolve_worker_cap(8, command_layer::runtime::thread_cap()), 3u);
  EXPECT_EQ(engine::resolve_worker_cap(2, command_layer::runtime::thread_cap()), 2u);
  command_layer::runtime::set_thread_count(0);
}

// A source held in memory carries a label, not a file: even when the label
// names a file on disk, workers must not read that file instead.
TEST(ParallelScheduler, AMemorySourceRunsOnTheCallingThread) {
  Fixture f;
  const auto other = f.dir.write("other.log", "svc=zzz user=u1\n");
  auto memory = file_model::in_memory_buffer_manager::InMemoryBufferManager::from_text("mem", other.string(),
                                                                                       service_log(300));
  RegexTree tree = four_by_four();
  engine::CancelFlag cancel{false};
  std::vector<std::string> progress;
  auto r = engine::run_from_node(tree, "root", memory, other, cancel,
                                   [&](std::string s) { progress.push_back(std::move(s)); }, {true, 4, 0});
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(has_line(progress, "Parallel top-level scheduler enabled (layered mode)"));
  RegexTree on_disk = four_by_four();
  ASSERT_TRUE(run(on_disk, f.buf, true, 4).result);
  for (const char* id : {"b0", "b1_c2", "b3"}) EXPECT_EQ(tree.node(id)->rows(), on_disk.node(id)->rows()) << id;
}
