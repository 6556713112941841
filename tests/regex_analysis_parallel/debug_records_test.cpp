// The executor's debug records of a run: the plan, each layer, sequential
// branches, branch workers and sub-branch groups with their workers.
#include <regex>
#include <thread>

#include "parallel_fixture.hpp"
#include "util/debug_log_testing.hpp"

using namespace parallel_test;

namespace {

constexpr std::string_view kTarget = "wox_loomwright_lib::regex_analysis::executor";

struct Fixture {
  TempDir dir;
  std::filesystem::path log = dir.write("svc.log", service_log(70));
  file_model::buffer_manager::BufferManager buf = [&] {
    auto b = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
    if (!b) throw std::runtime_error(b.error());
    return std::move(*b);
  }();
};

// Two top-level branches; the first has two children without variables, a
// group of sub-branches when the run is parallel.
RegexTree two_branches() {
  RegexTree t;
  add(t, "b0", "root", "svc=(auth) user=(\\w+)", "$1 $2");
  add(t, "b0_c0", "b0", "^auth (u1)$");
  add(t, "b0_c1", "b0", "^auth (u2)$");
  add(t, "b1", "root", "(ERROR) svc=(db)");
  return t;
}

std::string here() { return fmt::format("{}", std::this_thread::get_id()); }

// The record with `thread=<id>` cut out, and the id.
std::pair<std::string, std::string> split_thread(const std::string& record) {
  static const std::regex kThread("thread=([^ )]+)");
  std::smatch m;
  if (!std::regex_search(record, m, kThread)) return {record, ""};
  return {m.prefix().str() + "thread=*" + m.suffix().str(), m[1].str()};
}

}  // namespace

TEST(ExecutorDebugRecords, ParallelRunWritesPlanLayerWorkerAndGroupRecords) {
  Fixture f;
  RegexTree tree = two_branches();
  util::debug_log::CapturedRecords captured;
  auto r = run(tree, f.buf, true, 4);
  ASSERT_TRUE(r.result) << r.result.error();

  std::vector<std::string> shapes;
  std::set<std::string> worker_threads;
  for (const auto& [target, record] : captured.records()) {
    EXPECT_EQ(target, kTarget) << record;
    auto [shape, thread] = split_thread(record);
    EXPECT_FALSE(thread.empty()) << record;
    if (record.find("worker") != std::string::npos || record.find("spawning") != std::string::npos)
      worker_threads.insert(thread);
    else
      EXPECT_EQ(thread, here()) << record;
    shapes.push_back(shape);
  }
  // Workers run as parts on the CPU pool and the calling thread, on no more
  // threads than the four workers asked for.
  EXPECT_LE(worker_threads.size(), 4u);
  const std::vector<std::string> in_order = {
      "[RA][executor] root run plan layers=1 parallelFlag=true maxWorkers=4 thread=*",
      "[RA][executor] layer 0 branchCount=2 thread=*",
  };
  ASSERT_GE(shapes.size(), in_order.size());
  EXPECT_EQ(std::vector<std::string>(shapes.begin(), shapes.begin() + 2), in_order);
  // The workers run at once, so the rest come in no fixed order.
  const std::multiset<std::string> rest(shapes.begin() + 2, shapes.end());
  const std::multiset<std::string> expected = {
      "[RA][executor] spawned branch worker thread=* branch='b0'",
      "[RA][executor] spawned branch worker thread=* branch='b1'",
      "[RA][executor] spawning 2 sub-branches under 'b0' (thread=*)",
      "[RA][executor] spawned sub-branch worker thread=* root='b0_c0'",
      "[RA][executor] spawned sub-branch worker thread=* root='b0_c1'",
      fmt::format("[RA][executor] sub-branch worker done thread=* root='b0_c0' cancelled=false results={}",
                  tree.node("b0_c0")->rows().size()),
      fmt::format("[RA][executor] sub-branch worker done thread=* root='b0_c1' cancelled=false results={}",
                  tree.node("b0_c1")->rows().size()),
      fmt::format("[RA][executor] branch worker done thread=* branch='b0' cancelled=false results={}",
                  tree.node("b0")->rows().size() + tree.node("b0_c0")->rows().size() +
                      tree.node("b0_c1")->rows().size()),
      fmt::format("[RA][executor] branch worker done thread=* branch='b1' cancelled=false results={}",
                  tree.node("b1")->rows().size()),
  };
  EXPECT_EQ(rest, expected);
  EXPECT_GT(tree.node("b0_c0")->rows().size(), 0u);
}

TEST(ExecutorDebugRecords, SequentialRunNamesEachBranchOnTheCallingThread) {
  Fixture f;
  RegexTree tree = two_branches();
  util::debug_log::CapturedRecords captured;
  auto r = run(tree, f.buf, false, 4);
  ASSERT_TRUE(r.result) << r.result.error();
  const std::string t = here();
  std::vector<std::string> records;
  for (const auto& [target, record] : captured.records()) records.push_back(record);
  EXPECT_EQ(records, (std::vector<std::string>{
                         fmt::format("[RA][executor] root run plan layers=1 parallelFlag=false maxWorkers=4 thread={}", t),
                         fmt::format("[RA][executor] layer 0 branchCount=2 thread={}", t),
                         fmt::format("[RA][executor] executing branch 'b0' on thread={}", t),
                         fmt::format("[RA][executor] executing branch 'b1' on thread={}", t),
                     }));
}

TEST(ExecutorDebugRecords, NoSinkNoRecords) {
  Fixture f;
  RegexTree tree = two_branches();
  {
    util::debug_log::CapturedRecords captured;
    util::debug_log::set_sink(nullptr);
    ASSERT_TRUE(run(tree, f.buf, true, 4).result);
    EXPECT_TRUE(captured.records().empty());
  }
}
