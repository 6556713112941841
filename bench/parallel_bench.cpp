// The same wide tree (eight top-level branches, each with two children) over
// a large log, run on the calling thread and then with parallel branch
// workers; prints both times, the speed-up and whether every node ended
// with the same rows. Never part of the tests.
//   bench_parallel <log> [workers (0: processor count)]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_model/buffer_manager.hpp"
#include "regex_analysis/engine/executor.hpp"

using namespace regex_analysis;

namespace {

// wide_tree puts each name into a pattern between literal square brackets. The dot is the only
// character escaped there, so a name with another regex metacharacter would change what its branch
// matches.
const char* kComponents[] = {"http.server", "db.pool", "auth", "scheduler",
                             "cache", "queue.consumer", "payments", "gateway"};

// Each branch rewrites its matches in the form its two children expect. For db.pool, "T1 ERROR
// [db.pool] timeout on read latency_ms=1234" becomes "ERROR 1234 ms: timeout on read". The first
// child takes it because the number has exactly four digits (250 would fail), and the second turns
// it into "[ERROR] timeout". Changing the top template means changing both child patterns.
model::RegexTree wide_tree() {
  model::RegexTree tree;
  tree.sessionId = "bench";
  for (const char* component : kComponents) {
    std::string escaped;
    // "db.pool" becomes "db\.pool", so its dot matches nothing but a dot.
    for (const char* c = component; *c; ++c) escaped += *c == '.' ? std::string("\\.") : std::string(1, *c);
    auto top = tree.add_node("root", "^(\\S+) (ERROR|WARN) +\\[" + escaped + "\\] (.*) latency_ms=(\\d+)",
                             "$2 $4 ms: $3", model::SearchType::pcre2);
    tree.add_node(*top, "^ERROR (\\d{4}) ms", "", model::SearchType::pcre2);
    tree.add_node(*top, "^(WARN|ERROR) \\d+ ms: (timeout|slow)", "[$1] $2", model::SearchType::pcre2);
  }
  return tree;
}

struct Timed {
  double ms = 0;
  model::RegexTree tree;
  std::uint64_t total = 0;
};

// Builds a fresh tree for each call, so the second run cannot start from rows the first one left;
// only the opened buffer is shared. The tree is made before the clock starts. A failed run ends
// the process, so a returned Timed always holds a completed run.
Timed run(file_model::buffer_manager::BufferManager& buf, const std::filesystem::path& log, bool parallel,
          std::size_t workers) {
  Timed t{0, wide_tree(), 0};
  std::atomic<bool> cancel{false};
  const auto t0 = std::chrono::steady_clock::now();
  auto stats = engine::run_from_node(t.tree, "root", buf, log, cancel, [](std::string) {}, {parallel, workers, 0});
  t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!stats) {
    std::fprintf(stderr, "run failed: %s\n", stats.error().c_str());
    std::exit(1);
  }
  t.total = stats->totalResults;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <log> [workers]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path log = argv[1];
  // Text that is not a number parses as 0, the same as leaving the argument out.
  const std::size_t workers = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  file_model::line_indexes::LineIndexes indexes;
  auto buf = file_model::buffer_manager::BufferManager::open(indexes, "bench", log);
  if (!buf) {
    std::fprintf(stderr, "open failed: %s\n", buf.error().c_str());
    return 1;
  }
  Timed seq = run(*buf, log, false, 1);
  Timed par = run(*buf, log, true, workers);
  bool same = seq.total == par.total;
  // Nodes are paired by id, which relies on both trees being built by the same calls in the same
  // order. After the first difference the && skips the remaining row comparisons.
  for (const auto& [id, n] : seq.tree.nodes) same = same && n.rows() == par.tree.node(id)->rows();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // 900 ms against 300 ms prints speedup=3.00. The peak covers the whole process, thus both runs
  // and both trees together.
  std::printf("sequential_ms=%.1f parallel_ms=%.1f speedup=%.2f results=%llu identical=%d peak_rss_kb=%ld\n", seq.ms,
              par.ms, seq.ms / par.ms, static_cast<unsigned long long>(seq.total), same ? 1 : 0, ru.ru_maxrss);
  return same ? 0 : 1;
}
