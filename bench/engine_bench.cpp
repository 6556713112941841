// One engine run of a three-level tree with captures and replacement
// templates over a large log; prints the time, the row counts per level and
// the peak memory of the process. With a spill folder, nodes above 100,000
// rows go to disk. "range" searches the first level over a line range of
// the whole log, "window" from its first line to an end token it never finds,
// "capped" with a result cap of 1,000,000 rows. Never part of the tests.
//   bench_engine <log> <pcre2|ripGrep|range|window|capped> [spill folder]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "file_model/buffer_manager.hpp"
#include "regex_analysis/engine/executor.hpp"

using namespace regex_analysis;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <log> <pcre2|ripGrep|range|window|capped> [spill folder]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path log = argv[1];
  const std::string type = argv[2];
  file_model::line_indexes::LineIndexes indexes;
  auto buf = file_model::buffer_manager::BufferManager::open(indexes, "bench", log);
  if (!buf) {
    std::fprintf(stderr, "open failed: %s\n", buf.error().c_str());
    return 1;
  }

  model::RegexTree tree;
  tree.sessionId = "bench";
  if (argc > 3) tree.spillConfig = model::SpillConfig{argv[3], 100'000};
  auto l1 = tree.add_node("root", R"(^(\S+) (ERROR|WARN) +\[(\S+)\] .* latency_ms=(\d+))", "$2 $3 $4 ms at $1",
                          type == "ripGrep" ? model::SearchType::ripGrep : model::SearchType::pcre2);
  if (type == "range") tree.node(*l1)->range = model::NodeRange{0, buf->metadata().line_count};
  if (type == "window") tree.node(*l1)->window = model::NodeWindow{"latency_ms=", "no such token", {}, {}};
  auto l2 = tree.add_node(*l1, R"(^ERROR (\S+) (\d{4}) ms)", "", model::SearchType::pcre2);
  auto l3 = tree.add_node(*l2, R"(^ERROR (http\S*|auth) (\d))", "[$1] ~$2 s", model::SearchType::pcre2);

  std::atomic<bool> cancel{false};
  const auto t0 = std::chrono::steady_clock::now();
  spill::LaunchLocks locks;
  auto stats = engine::run_from_node(tree, "root", *buf, log, cancel, [](std::string) {},
                                     {.max_workers = 1,
                                      .result_cap = type == "capped" ? 1'000'000u : 0u,
                                      .launch_locks = &locks});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!stats) {
    std::fprintf(stderr, "run failed: %s\n", stats.error().c_str());
    return 1;
  }
  auto count = [&](const std::string& id) {
    const auto* n = tree.node(id);
    return n->spill ? n->spill->total_rows : n->rows().size();
  };
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("run_ms=%.1f l1=%zu l2=%zu l3=%zu total=%llu regex_ops=%llu spilled=%d peak_rss_kb=%ld\n", ms,
              static_cast<std::size_t>(count(*l1)), static_cast<std::size_t>(count(*l2)),
              static_cast<std::size_t>(count(*l3)), static_cast<unsigned long long>(stats->totalResults),
              static_cast<unsigned long long>(stats->regexOps), tree.node(*l1)->spill ? 1 : 0, ru.ru_maxrss);
  return 0;
}
