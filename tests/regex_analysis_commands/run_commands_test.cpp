// Runs through `ra_run`: statistics and the spill warning, paging the run's
// rows, spill files named per run and replaced only after the install, the
// failure texts, and what edits made while a run is held up come to.
#include <condition_variable>
#include <fstream>
#include <future>

#include "commands_fixture.hpp"
#include "file_model/in_memory_buffer_manager.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/engine/run_memory.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/launch_prefix.hpp"

namespace racmd_test {
namespace {

namespace fs = std::filesystem;
using file_model::in_memory_buffer_manager::InMemoryBufferManager;

const char* const kNoFolder =
    "Disk storage is enabled but no spill directory has been set — results will stay in memory. Set a directory in "
    "Preferences → Spill directory.";

// A memory buffer whose first line read waits until the test opens the gate,
// so that a run can be caught half-way.
class GatedBuffer : public InMemoryBufferManager {
 public:
  explicit GatedBuffer(InMemoryBufferManager base) : InMemoryBufferManager(std::move(base)) {}
  std::expected<file_model::buffer_trait::Lines, std::string> read_lines_direct(std::uint64_t s,
                                                                                 std::uint64_t e) override {
    {
      std::unique_lock lock(m_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return open_; });
    }
    return InMemoryBufferManager::read_lines_direct(s, e);
  }
  void wait_entered() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return entered_; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

std::string ten_lines() {
  std::string t;
  for (int i = 0; i < 10; ++i) t += "l" + std::to_string(i) + "\n";
  return t;
}

class Runs : public CommandsTest {
 protected:
  void SetUp() override {
    add_buffer("mem", std::make_unique<InMemoryBufferManager>(InMemoryBufferManager::from_text("mem", "Pasted", ten_lines())));
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "mem"}}), R"("ra_1")");
    ASSERT_EQ(add("root", "l\\d"), R"("node_1")");
  }
  void add_buffer(const std::string& id, std::unique_ptr<file_model::buffer_trait::TextBuffer> b) {
    auto lock = state.get<file_model::session::SessionRegistry>().lock();
    (*lock)->register_buffer(id, std::move(b));
  }
  std::string add(const std::string& parent, const std::string& pattern) {
    return answer("ra_add_node", {{"sessionId", "ra_1"}, {"parentId", parent}, {"pattern", pattern},
                                  {"replacement", ""}, {"searchType", "pcre2"}});
  }
  // The stats without the elapsed time, or the error.
  std::string run(Json args) {
    auto r = call("ra_run", std::move(args));
    if (!r) return "error: " + r.error();
    r->erase("elapsedMs");
    return r->dump();
  }
  // Starts a run whose answer comes later.
  std::future<command_layer::Reply> start_run(Json args) {
    auto p = std::make_shared<std::promise<command_layer::Reply>>();
    auto f = p->get_future();
    registry.dispatch("ra_run", std::move(args), [p](command_layer::Reply r) { p->set_value(std::move(r)); });
    return f;
  }
  Json node(const std::string& sid, const std::string& id) {
    auto tree = call("ra_get_tree", {{"sessionId", sid}});
    for (auto& n : *tree)
      if (n["id"] == id) return n;
    return nullptr;
  }
  std::string page(const std::string& id, std::uint64_t offset, std::uint64_t limit) {
    const std::string r =
        answer("ra_get_results", {{"sessionId", "ra_1"}, {"nodeId", id}, {"offset", offset}, {"limit", limit}});
    if (r.starts_with("error: ")) return r;
    std::string out;
    for (const auto& row : Json::parse(r)) out += row["displayText"].get<std::string>() + ";";
    return out;
  }
  std::vector<fs::path> spill_files() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp()))  // the launch's lock file aside
      if (e.path().filename().string().find(".jsonl") != std::string::npos) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Runs, TenLinesWithSpillingOnAndNoFolder) {
  EXPECT_EQ(answer("ra_get_run_status", {{"sessionId", "ra_1"}}), "null");
  const std::string expected =
      fmt::format(R"({{"regexOps":10,"actionOps":0,"totalResults":10,"cancelled":false,"reportsGenerated":0,)"
                  R"("reportsFailed":0,"warnings":["{}"]}})",
                  kNoFolder);
  for (Json dir : {Json(nullptr), Json("")})
    EXPECT_EQ(run({{"sessionId", "ra_1"}, {"nodeId", "root"}, {"spillEnabled", true}, {"spillDir", dir}}), expected);
  EXPECT_EQ(run({{"sessionId", "ra_1"}, {"nodeId", "root"}}),
            R"({"regexOps":10,"actionOps":0,"totalResults":10,"cancelled":false,"reportsGenerated":0,"reportsFailed":0})");
  EXPECT_EQ(answer("ra_get_run_status", {{"sessionId", "ra_1"}}), "null");
  EXPECT_EQ(answer("ra_get_result_count", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}}), "10");
  EXPECT_EQ(page("node_1", 8, 5), "l8;l9;");
  EXPECT_EQ(page("node_1", 10, 5), "");
  EXPECT_EQ(page("node_1", 9, 0), "");
  EXPECT_EQ(node("ra_1", "node_1")["state"], "success");
  EXPECT_TRUE(dirty("ra_1"));  // states and counts are part of the configuration
  // The buffer went back: the next run can borrow it.
  EXPECT_EQ(run({{"sessionId", "ra_1"}, {"nodeId", "node_1"}, {"maxResultsPerNode", 3}}).find("error"),
            std::string::npos);
}

// Context lines of a million before and after each of 2,000 matches ask for
// four million rows (or 2,000 texts of the whole log): under the run's
// memory limit the run stops as one that ran out of memory, without an
// address-space cap, and the process goes on with every other session's
// rows; a run that fits the limit still runs.
TEST_F(Runs, ContextLinesPastTheRunsMemoryLimitEndTheRunAsOutOfMemory) {
  std::string log;
  for (int i = 0; i < 2000; ++i) log += "line " + std::to_string(i) + " of the log\n";
  add_buffer("big", std::make_unique<InMemoryBufferManager>(InMemoryBufferManager::from_text("big", "Big", log)));
  state.put(std::make_shared<regex_analysis::engine::RunMemoryLimit>(regex_analysis::engine::RunMemoryLimit{32 << 20}));
  ASSERT_EQ(run({{"sessionId", "ra_1"}, {"nodeId", "root"}}).rfind("{", 0), 0u);
  const std::string kept = page("node_1", 0, 100);
  ASSERT_EQ(kept, "l0;l1;l2;l3;l4;l5;l6;l7;l8;l9;");
  struct Case {
    const char* name;
    bool below_a_child;  // context from the parent's rows, else from the log
    bool concatenate;
  };
  const Case cases[] = {{"from the log", false, false},
                        {"from the log, joined", false, true},
                        {"from the parent's rows", true, false},
                        {"from the parent's rows, joined", true, true}};
  int sessions = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sid = "ra_" + std::to_string(++sessions);
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "big"}}), "\"" + sid + "\"");
    const auto add_in = [&](const std::string& parent, const std::string& pattern) {
      return Json::parse(answer("ra_add_node", {{"sessionId", sid}, {"parentId", parent}, {"pattern", pattern},
                                                {"replacement", ""}, {"searchType", "pcre2"}}))
          .get<std::string>();
    };
    std::string target = add_in("root", "line");
    if (c.below_a_child) target = add_in(target, "log");
    const auto context = [&](std::uint32_t lines) {
      return answer("ra_set_node_context", {{"sessionId", sid}, {"nodeId", target}, {"linesBefore", lines},
                                            {"linesAfter", lines}, {"concatenate", c.concatenate}});
    };
    ASSERT_EQ(context(1'000'000), "null");
    EXPECT_EQ(run({{"sessionId", sid}, {"nodeId", "root"}}), "error: out of memory while running the tree from node 'root'");
    EXPECT_EQ(page("node_1", 0, 100), kept);
    ASSERT_EQ(context(1), "null");
    const std::string fits = run({{"sessionId", sid}, {"nodeId", "root"}});
    ASSERT_EQ(fits.rfind("{", 0), 0u) << fits;
  }
}

TEST_F(Runs, FailureTexts) {
  EXPECT_EQ(run({{"sessionId", "ra_9"}, {"nodeId", "root"}}), "error: Session 'ra_9' not found");
  EXPECT_EQ(answer("ra_create_session", {{"fileId", "closed"}}), R"("ra_2")");
  EXPECT_EQ(run({{"sessionId", "ra_2"}, {"nodeId", "root"}}),
            "error: File 'closed' not found (or another run is in progress)");
  EXPECT_EQ(run({{"sessionId", "ra_1"}}),
            "error: invalid args `nodeId` for command `ra_run`: command ra_run missing required key nodeId");
  EXPECT_EQ(run({{"sessionId", "ra_1"}, {"nodeId", "root"}, {"spillThreshold", -5}}),
            "error: invalid args `spillThreshold` for command `ra_run`: invalid value: integer `-5`, expected u64");
  // A cancel request before a run does not cancel it.
  EXPECT_EQ(answer("ra_cancel_run", {{"sessionId", "ra_1"}}), "null");
  EXPECT_EQ(Json::parse(run({{"sessionId", "ra_1"}, {"nodeId", "root"}}))["cancelled"], false);
  // A folder that cannot be made: a warning, and the run goes on in memory.
  std::ofstream(tmp() / "file") << "x";
  const Json stats =
      Json::parse(run({{"sessionId", "ra_1"}, {"nodeId", "root"}, {"spillEnabled", true}, {"spillThreshold", 1},
                       {"spillDir", (tmp() / "file" / "sub").string()}}));
  ASSERT_EQ(stats["warnings"].size(), 1u);
  EXPECT_EQ(stats["warnings"][0].get<std::string>().rfind("Spill directory '" + (tmp() / "file" / "sub").string() + "' is not accessible: ", 0), 0u);
  EXPECT_EQ(node("ra_1", "node_1")["resultsOnDisk"], false);
}

TEST_F(Runs, EachRunSpillsUnderItsOwnNamesAndDeletesTheOldOnesAfterTheInstall) {
  const Json args = {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"spillEnabled", true},
                     {"spillThreshold", 5}, {"spillDir", tmp().string()}};
  ASSERT_EQ(Json::parse(run(args))["totalResults"], 10);
  EXPECT_EQ(node("ra_1", "node_1")["resultsOnDisk"], true);
  const auto first = spill_files();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].string().find("_ra_1_g"), std::string::npos) << first[0];
  EXPECT_EQ(page("node_1", 8, 5), "l8;l9;");
  ASSERT_EQ(Json::parse(run(args))["totalResults"], 10);
  const auto second = spill_files();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second, first);
  EXPECT_EQ(page("node_1", 0, 2), "l0;l1;");
  // Spill files deleted by hand: the page fails on the index, the count stands.
  ASSERT_TRUE(second[0].string().ends_with(".jsonl")) << second[0];
  for (const auto& f : second) fs::remove(tmp() / f);
  EXPECT_EQ(page("node_1", 0, 2).rfind("error: Cannot open index " + (tmp() / second[1]).string() + ": ", 0), 0u);
  EXPECT_EQ(answer("ra_get_result_count", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}}), "10");
  // The text search over the lost rows fails with the store's error too.
  EXPECT_EQ(answer("ra_result_text_search", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}, {"query", "l"}}),
            "error: Cannot open " + (tmp() / second[0]).string() + ": No such file or directory (os error 2)");
  // Below the threshold the rows stay in memory and the last pair goes.
  auto in_memory = args;
  in_memory["spillThreshold"] = 100;
  ASSERT_EQ(Json::parse(run(in_memory))["totalResults"], 10);
  EXPECT_TRUE(spill_files().empty());
  EXPECT_EQ(node("ra_1", "node_1")["resultsOnDisk"], false);
}

// A run spills holding the launch's lock through the lock table of its
// shared state: a table put in its place starts with no folder held.
TEST_F(Runs, ASpillingRunHoldsTheLaunchLockThroughItsSharedState) {
  namespace dr = regex_analysis::spill;
  const Json args = {{"sessionId", "ra_1"}, {"nodeId", "root"}, {"spillEnabled", true},
                     {"spillThreshold", 5}, {"spillDir", tmp().string()}};
  const fs::path lock = tmp() / dr::lock_file_name(dr::own_launch_key());
  util::UniqueFd fd;
  ASSERT_EQ(Json::parse(run(args))["totalResults"], 10);
  EXPECT_EQ(dr::probe_launch_lock(lock, fd), dr::LockProbe::Held);
  state.put(std::make_shared<dr::LaunchLocks>());  // the old table ends
  EXPECT_FALSE(fs::exists(lock));
  ASSERT_EQ(Json::parse(run(args))["totalResults"], 10);
  EXPECT_EQ(dr::probe_launch_lock(lock, fd), dr::LockProbe::Held);
}

class HeldRuns : public Runs {
 protected:
  void SetUp() override {
    auto gated = std::make_unique<GatedBuffer>(InMemoryBufferManager::from_text("gated", "Pasted", ten_lines()));
    gate = gated.get();
    add_buffer("gated", std::move(gated));
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "gated"}}), R"("ra_1")");
    ASSERT_EQ(add("root", "l\\d"), R"("node_1")");
    ASSERT_EQ(add("root", "l[0-4]"), R"("node_2")");
  }
  GatedBuffer* gate = nullptr;
};

TEST_F(HeldRuns, EditsMadeDuringARunAreKept) {
  auto running = start_run({{"sessionId", "ra_1"}, {"nodeId", "root"}});
  gate->wait_entered();
  EXPECT_NE(answer("ra_get_run_status", {{"sessionId", "ra_1"}}), "null");
  // The source is lent: a second session on it cannot run meanwhile.
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "gated"}}), R"("ra_2")");
  EXPECT_EQ(run({{"sessionId", "ra_2"}, {"nodeId", "root"}}),
            "error: File 'gated' not found (or another run is in progress)");
  auto update = [&](const char* id, const char* pattern, const char* summary) {
    return answer("ra_update_node", {{"sessionId", "ra_1"}, {"nodeId", id}, {"pattern", pattern},
                                     {"replacement", ""}, {"searchType", "pcre2"}, {"summary", summary}});
  };
  EXPECT_EQ(update("node_1", "l\\d", "renamed"), "null");
  EXPECT_EQ(update("node_2", "l[5-9]", "changed"), "null");
  EXPECT_EQ(add("node_1", "x"), R"("node_3")");
  gate->open();
  auto reply = running.get();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["totalResults"], 15);

  const Json n1 = node("ra_1", "node_1"), n2 = node("ra_1", "node_2"), n3 = node("ra_1", "node_3");
  EXPECT_EQ(n1["summary"], "renamed");
  EXPECT_EQ(n1["children"], Json::array({"node_3"}));
  EXPECT_EQ(n1["resultCount"], 10);
  EXPECT_EQ(n2["summary"], "changed");
  EXPECT_EQ(n2["searchPattern"], "l[5-9]");
  EXPECT_EQ(n2["resultCount"], 5);
  EXPECT_EQ(n3["state"], "idle");
  // The node searched with the old pattern shows its rows as stale.
  EXPECT_EQ(n1["state"], "success");
  EXPECT_EQ(n2["state"], "stale");
  EXPECT_EQ(page("node_2", 0, 10), "l0;l1;l2;l3;l4;");
  EXPECT_EQ(answer("ra_get_run_status", {{"sessionId", "ra_1"}}), "null");
}

TEST_F(HeldRuns, CancelRemoveAndRetargetDuringARun) {
  {
    auto running = start_run({{"sessionId", "ra_1"}, {"nodeId", "root"}});
    gate->wait_entered();
    EXPECT_EQ(answer("ra_cancel_run", {{"sessionId", "ra_1"}}), "null");
    gate->open();
    auto reply = running.get();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["cancelled"], true);
    EXPECT_EQ((*reply)["reportsGenerated"], 0);
  }
  struct Case {
    std::function<void()> meanwhile;
    std::string expected;
  } cases[] = {
      {[&] { EXPECT_EQ(answer("ra_reset_for_file", {{"sessionId", "ra_1"}, {"fileId", "other"}}), "null"); },
       "Session 'ra_1' target file changed during run (expected 'gated', now 'other')"},
      {[&] { EXPECT_EQ(answer("ra_remove_session", {{"sessionId", "ra_1"}}), "null"); },
       "Session 'ra_1' not found while finalizing run"},
  };
  for (auto& c : cases) {
    auto held = std::make_unique<GatedBuffer>(InMemoryBufferManager::from_text("gated", "Pasted", ten_lines()));
    gate = held.get();
    add_buffer("gated", std::move(held));
    if (call("ra_get_tree", {{"sessionId", "ra_1"}})) {
      auto lock = state.get<regex_analysis::session::SharedSessions>().lock();
      (*lock)->get_session("ra_1")->fileId = "gated";
    }
    auto running = start_run({{"sessionId", "ra_1"}, {"nodeId", "root"}});
    gate->wait_entered();
    c.meanwhile();
    gate->open();
    auto reply = running.get();
    EXPECT_EQ(reply ? reply->dump() : reply.error(), c.expected);
  }
}

}  // namespace
}  // namespace racmd_test
