// The per-row side of an engine run, measured on a large log: a node that
// matches every line (time, and bytes per row resident), the three-level
// chain with templates and an action, and a node of millions of rows spilled
// to disk (peak memory above the opened log and its line index), then a
// child of every one of its rows, which reads it in pages and spills its own
// (its peak above what the process held before it). Each mode runs in its
// own process so its peak memory is its own. Never part of the tests.
//   bench_rows every <log> <pcre2|ripGrep>
//   bench_rows chain <log> <pcre2|ripGrep> [spill folder]
//   bench_rows spill <log> <spill folder>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_clock.hpp"
#include "file_model/buffer_manager.hpp"
#include "file_model/split_parts.hpp"
#include "regex_analysis/engine/executor.hpp"

using namespace regex_analysis;

namespace {

long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

model::SearchType type_of(const std::string& t) {
  return t == "ripGrep" ? model::SearchType::ripGrep : model::SearchType::pcre2;
}

// With BENCH_DIGEST set, a digest of each kept node's rows (every field, as
// the record writer writes them) and of its capture maxima, to tell that two
// builds leave the same rows.
std::uint64_t digest_of(const model::RegexNode& node) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  std::string line;
  for (const auto& row : node.rows()) {
    line.clear();
    if (!model::write_result_line(line, row)) line = "invalid";
    mix(line);
  }
  for (const auto& [k, v] : node.captureMaxText) {
    mix(k);
    mix(v);
  }
  return h;
}

std::uint64_t rows_of(const model::RegexTree& tree, const std::string& id) {
  const auto* n = tree.node(id);
  return n->spill ? n->spill->total_rows : n->rows().size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s every|chain|spill <log> <type|spill folder> [spill folder]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path log = argv[2];
  file_model::line_indexes::LineIndexes indexes;
  auto buf = file_model::buffer_manager::BufferManager::open(indexes, "bench", log);
  if (!buf) {
    std::fprintf(stderr, "open failed: %s\n", buf.error().c_str());
    return 1;
  }
  const long opened_kb = bench::rss_kb();  // the log opened, its line index loaded

  model::RegexTree tree;
  tree.sessionId = "bench";
  std::vector<std::string> ids;
  if (mode == "every") {
    ids.push_back(*tree.add_node("root", "^", "", type_of(argv[3])));
  } else if (mode == "chain") {
    if (argc > 4) tree.spillConfig = model::SpillConfig{argv[4], 100'000};
    auto l1 = tree.add_node("root", R"(^(\S+) +(\w+) +\[(\S+)\] .* status=(5\d\d).*)", "$4 $3 $2 $1",
                            type_of(argv[3]));
    model::MappingAction tag;
    tag.id = "act_tag";
    tag.captureGroup = 4;
    tag.actionType = model::ActionType::prefix;
    tag.params.text = "HTTP-";
    tree.node(*l1)->mappingActions = {tag};
    auto l2 = tree.add_node(*l1, R"(^HTTP-(5\d\d) (\S+) (ERROR|WARN) (\S+))", "$2 $3 $1 $4", model::SearchType::pcre2);
    auto l3 = tree.add_node(*l2, R"(^(http\S*|db\S*|auth) (ERROR) (\d+) (\S+))", "[$1] $3 at $4",
                            model::SearchType::pcre2);
    ids = {*l1, *l2, *l3};
  } else if (mode == "spill") {
    tree.spillConfig = model::SpillConfig{argv[3], 100'000};
    ids.push_back(*tree.add_node("root", R"(req=(\d+) (\w+))", "", model::SearchType::pcre2));
  } else {
    std::fprintf(stderr, "unknown mode '%s'\n", mode.c_str());
    return 2;
  }

  // BENCH_THREADS caps the threads of a search and of a node's rows, as the
  // process's thread setting does.
  if (const char* t = std::getenv("BENCH_THREADS")) file_model::split_parts::set_thread_cap(std::stoul(t));
  std::atomic<bool> cancel{false};
  const auto t0 = std::chrono::steady_clock::now();
  // With BENCH_PHASES set, each node's start and the start of its row pass
  // are printed with the time since the run began, to see where it goes.
  const bool phases = std::getenv("BENCH_PHASES") != nullptr;
  auto on_progress = [&](std::string line) {
    if (!phases || !(line.starts_with("Processing node") || line.starts_with("Applying actions/"))) return;
    const double at = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "%9.1f ms  %s\n", at, line.c_str());
  };
  // One lock table for both runs, as a launch has.
  spill::LaunchLocks locks;
  const engine::RunSettings settings{.max_workers = 1, .launch_locks = &locks};
  auto stats = engine::run_from_node(tree, "root", *buf, log, cancel, on_progress, settings);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!stats) {
    std::fprintf(stderr, "run failed: %s\n", stats.error().c_str());
    return 1;
  }
  const long run_peak_kb = peak_rss_kb();  // before the child's run resets the peak
  long child_ms = 0, child_peak_kb = 0;
  std::uint64_t child_rows = 0;
  // BENCH_NO_CHILD leaves the spilled node's child out (the spill alone).
  if (mode == "spill" && std::getenv("BENCH_NO_CHILD") == nullptr) {
    bench::reset_peak();
    const long before_kb = bench::rss_kb();
    auto child = tree.add_node(ids[0], R"(req=(\d+) ok)", "row $1", model::SearchType::pcre2);
    const auto c0 = std::chrono::steady_clock::now();
    auto ran = engine::run_from_node(tree, *child, *buf, log, cancel, [](std::string) {}, settings);
    child_ms = static_cast<long>(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count());
    if (!ran) {
      std::fprintf(stderr, "child run failed: %s\n", ran.error().c_str());
      return 1;
    }
    child_peak_kb = bench::hwm_kb() - before_kb;
    child_rows = rows_of(tree, *child);
  }
  const long after_kb = bench::rss_kb();
  std::printf("run_ms=%.1f", ms);
  for (std::size_t i = 0; i < ids.size(); ++i)
    std::printf(" l%zu=%llu", i + 1, static_cast<unsigned long long>(rows_of(tree, ids[i])));
  const auto first = rows_of(tree, ids[0]);
  std::printf(" bytes_per_row=%.1f opened_kb=%ld peak_above_open_kb=%ld peak_rss_kb=%ld spilled=%d\n",
              first ? static_cast<double>(after_kb - opened_kb) * 1024.0 / static_cast<double>(first) : 0.0,
              opened_kb, run_peak_kb - opened_kb, run_peak_kb, tree.node(ids[0])->spill ? 1 : 0);
  if (std::getenv("BENCH_DIGEST"))
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (const auto* n = tree.node(ids[i]); n && !n->spill)
        std::printf("digest_l%zu=%016llx\n", i + 1, static_cast<unsigned long long>(digest_of(*n)));
  if (child_rows > 0)
    std::printf("child_ms=%ld child_rows=%llu child_peak_above_start_kb=%ld\n", child_ms,
                static_cast<unsigned long long>(child_rows), child_peak_kb);
  return 0;
}
