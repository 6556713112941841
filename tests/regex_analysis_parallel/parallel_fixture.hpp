// Shared pieces of the parallel-run tests: a temporary log on disk, tree
// builders, a run helper with the parallel switch, and a snapshot of every
// node's rows (read back through the model, spilled rows included).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "file_model/buffer_manager.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace parallel_test {

using namespace regex_analysis;
using model::ActionType;
using model::MappingAction;
using model::NodeState;
using model::RegexNode;
using model::RegexTree;
using model::ResultLine;

// Copying is deleted because two owners would each remove the same folder. The destructor body
// runs before the members are destroyed, so `indexes` is still alive when its writers are waited
// for.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "parallel-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer and gets
    // `tmpl.data()`.
    path = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (path / "cache").c_str(), 1);
    std::filesystem::create_directories(path / "cache");
  }
  ~TempDir() {
    indexes.sidecars.wait_all();  // they write into this folder
    // The error_code overload reports a failed removal through `ec`; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // The line indexes of the buffers a test opens here.
  file_model::line_indexes::LineIndexes indexes;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The temporary stream is closed at the end of its statement, so the content is on disk before
  // the path is returned. A second write under the same name replaces the file.
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    auto p = path / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
};

// `n` lines: level, service, user, latency; every 7th line an ERROR.
inline std::string service_log(std::size_t n) {
  static const char* kSvc[] = {"auth", "db", "cache", "http", "queue"};
  static const char* kLvl[] = {"INFO", "WARN", "DEBUG"};
  std::string s;
  for (std::size_t i = 0; i < n; ++i)
    s += fmt::format("t={:05} {} svc={} user=u{} ms={}\n", i, i % 7 == 0 ? "ERROR" : kLvl[i % 3], kSvc[i % 5],
                     i % 11, (i * 37) % 1000);
  return s;
}

// The parent must already be in the tree, since its lookup is dereferenced unchecked. Sibling
// order is the order of the calls.
inline RegexNode& add(RegexTree& tree, const std::string& id, const std::string& parent, const std::string& pattern,
                      const std::string& tmpl = "") {
  RegexNode n = RegexNode::make(id, parent);
  n.searchPattern = pattern;
  n.replacePattern = tmpl;
  tree.node(parent)->children.push_back(id);
  tree.nodes.put(id, std::move(n));
  return *tree.node(id);
}

inline MappingAction action(ActionType type, std::uint64_t group, std::optional<std::string> text = {},
                            std::optional<std::string> var = {}) {
  // The counter is shared by the whole test program and never reset, so ids stay unique across
  // trees but depend on which tests ran before.
  static int counter = 0;
  MappingAction a;
  a.id = fmt::format("act_t{}", ++counter);
  a.captureGroup = group;
  a.actionType = type;
  a.params.text = std::move(text);
  a.params.varName = std::move(var);
  return a;
}
// The empty third argument leaves `text` unset, so the name lands in `varName`; `prefix` fills
// `text` instead.
inline MappingAction assign_global(const std::string& name, std::uint64_t group = 1) {
  return action(ActionType::assignGlobalVar, group, {}, name);
}
inline MappingAction assign_local(const std::string& name, std::uint64_t group = 1) {
  return action(ActionType::assignLocalVar, group, {}, name);
}
inline MappingAction prefix(const std::string& text, std::uint64_t group = 1) {
  return action(ActionType::prefix, group, text);
}

struct RunResult {
  std::vector<std::string> progress;
  std::expected<engine::RunStats, std::string> result;
};

inline RunResult run(RegexTree& tree, file_model::buffer_trait::TextBuffer& buf, bool parallel,
                     std::size_t workers, engine::CancelFlag& cancel, const std::string& from = "root",
                     engine::WorkerStartHook on_worker_start = nullptr) {
  RunResult r;
  // The settings hold plain pointers to the locks and the pool, so both must outlive the engine
  // call. The pool gets at least one thread even when `workers` is 0, while the settings keep the
  // 0.
  regex_analysis::spill::LaunchLocks locks;
  util::thread_pool::ThreadPool pool(std::max<std::size_t>(workers, 1), "run-test");
  engine::RunSettings settings{parallel, workers, 0};
  settings.on_worker_start = on_worker_start;
  settings.launch_locks = &locks;
  settings.cpu_pool = &pool;
  // Progress lines are collected as they arrive, so they are there for the caller even when the
  // result is an error.
  r.result = engine::run_from_node(tree, from, buf, buf.file_on_disk(), cancel,
                                     [&](std::string s) { r.progress.push_back(std::move(s)); }, settings);
  return r;
}

inline RunResult run(RegexTree& tree, file_model::buffer_trait::TextBuffer& buf, bool parallel,
                     std::size_t workers) {
  engine::CancelFlag cancel{false};
  return run(tree, buf, parallel, workers, cancel);
}

// Everything a run leaves on one node that a reader can see.
struct NodeSnapshot {
  NodeState state = NodeState::idle;
  bool spilled = false;
  std::vector<ResultLine> rows;
  std::map<std::string, std::string> capture_max;
  // Two snapshots with the same rows still differ if only one of them was spilled.
  bool operator==(const NodeSnapshot&) const = default;
};

inline std::map<std::string, NodeSnapshot> snapshot(const RegexTree& tree) {
  std::map<std::string, NodeSnapshot> out;
  for (const auto& [id, n] : tree.nodes) {
    // The largest limit asks for all rows. A failed read is recorded as a test failure and leaves
    // an empty list, so the remaining nodes are still collected.
    auto rows = regex_analysis::tables::get_node_results(tree, id, 0, UINT64_MAX);
    EXPECT_TRUE(rows) << id;
    out[id] = NodeSnapshot{n.state, n.spill.has_value(), rows ? std::move(*rows) : std::vector<ResultLine>{},
                           n.captureMaxText};
  }
  return out;
}

inline std::map<std::string, std::string> variables(const RegexTree& tree) {
  std::map<std::string, std::string> out;
  for (const auto& [key, var] : tree.variables.entries()) out[key] = var.value;
  return out;
}

// Of a list of rows or a node's store.
template <class RowList>
std::vector<std::string> texts_of(const RowList& rows) {
  std::vector<std::string> v;
  for (const auto& r : rows) v.push_back(r.displayText);
  return v;
}

// The whole line must match, not a part of it.
inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace parallel_test
