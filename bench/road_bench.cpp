// The main road of a log, one measure per process: a one-node root run of
// a search type, the file search command and the file view's find, each
// over a large log opened first. Prints the time of the measured step and
// what it found. Never part of the tests.
//   bench_road node <log> <pcre2|ripGrep|ripGrepPcre2> <pattern>
//   bench_road root <log> <pcre2|ripGrep|ripGrepPcre2> <pattern>   (the root search alone)
//   bench_road search_file <log> <pattern>
//   bench_road search_file_i <log> <pattern>   (case-insensitive, with its memory)
//   bench_road find <log> <text>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_clock.hpp"
#include "commands/search_commands.hpp"
#include "file_model/buffer_manager.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/engine/root_search.hpp"

using namespace regex_analysis;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// In kilobytes on Linux, for the whole process. In the node and root modes this includes what
// opening the log took.
long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// The heap bytes a kept match list holds, about: each record, its texts
// and its groups.
std::uint64_t answer_bytes(const std::vector<file_model::search_result::SearchMatch>& matches) {
  // Counts the records in use, so spare capacity of the outer list is left out of the estimate.
  std::uint64_t n = matches.size() * sizeof(file_model::search_result::SearchMatch);
  for (const auto& m : matches) {
    // libstdc++ keeps strings of up to 15 characters inside the string object, which sizeof has
    // already counted. Longer ones own a heap block with one more byte for the terminator:
    // capacity 30 adds 31, capacity 15 adds nothing.
    if (m.line_text.capacity() > 15) n += m.line_text.capacity() + 1;
    // Capacity rather than size, since unused slots take up heap too.
    n += m.capture_groups.capacity() * sizeof(file_model::search_result::CaptureGroup);
    for (const auto& g : m.capture_groups)
      if (g.text.capacity() > 15) n += g.text.capacity() + 1;
  }
  return n;
}

}  // namespace

// The log is opened before the mode is looked at, so no mode's time includes the opening. Each
// branch reads the clock before it checks for an error or prints. Exit code 1 means a failed open
// or step, 2 a wrong call.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s node <log> <type> <pattern> | search_file <log> <pattern> | find <log> <text>\n",
                 argv[0]);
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
  if (mode == "root" && argc > 4) {
    const std::string type = argv[3];
    // Any word other than the two ripGrep names selects pcre2.
    auto st = type == "ripGrep"        ? model::SearchType::ripGrep
              : type == "ripGrepPcre2" ? model::SearchType::ripGrepPcre2
                                       : model::SearchType::pcre2;
    engine::RunStats stats;
    engine::CancelFlag cancel{false};
    const auto t0 = Clock::now();
    // No tree, template or row pass is involved, so comparing this time with node mode on the same
    // pattern shows what the engine adds around the search. Progress lines are discarded.
    auto found = engine::search_root_file(argv[4], st, *buf, {stats, cancel, [](std::string) {}, 0});
    const double ms = since(t0);
    if (!found) {
      std::fprintf(stderr, "search failed: %s\n", found.error().c_str());
      return 1;
    }
    std::printf("ms=%.1f rows=%zu peak_rss_kb=%ld\n", ms, found->rows.size(), peak_rss_kb());
    return 0;
  }
  if (mode == "node" && argc > 4) {
    const std::string type = argv[3];
    model::RegexTree tree;
    tree.sessionId = "bench";
    auto st = type == "ripGrep"        ? model::SearchType::ripGrep
              : type == "ripGrepPcre2" ? model::SearchType::ripGrepPcre2
                                       : model::SearchType::pcre2;
    // One node straight under the root with an empty template, added before the clock starts.
    auto node = tree.add_node("root", argv[4], "", st);
    if (!node) {
      std::fprintf(stderr, "add_node failed: %s\n", node.error().c_str());
      return 1;
    }
    std::atomic<bool> cancel{false};
    const auto t0 = Clock::now();
    // The same settings as a sequential run in the parallel bench: no branch workers, all on the
    // calling thread.
    auto stats = engine::run_from_node(tree, "root", *buf, log, cancel, [](std::string) {}, {false, 1, 0});
    const double ms = since(t0);
    if (!stats) {
      std::fprintf(stderr, "run failed: %s\n", stats.error().c_str());
      return 1;
    }
    const auto* n = tree.node(*node);
    // A spilled node is counted from its spill record, a kept one from its rows in memory.
    std::printf("ms=%.1f rows=%zu peak_rss_kb=%ld\n", ms,
                static_cast<std::size_t>(n->spill ? n->spill->total_rows : n->rows().size()), peak_rss_kb());
    return 0;
  }
  // The search commands take a registry and a file id instead of a buffer, so the buffer moves in
  // under "bench". From here on buf is moved-from and must not be used. The inner block releases
  // the lock before a command is handed the same registry.
  file_model::session::SessionRegistry registry;
  {
    auto lock = registry.lock_for_command();
    (*lock)->register_buffer("bench", std::make_unique<file_model::buffer_manager::BufferManager>(std::move(*buf)));
  }
  // The baseline is read once the log is open and registered, and the peak is reset after it, so
  // the added figures leave the log out. With 50,000 kB here, a peak of 80,000 and 60,000
  // afterwards, added_peak_kb is 30,000 and added_after_kb 10,000.
  const long start_kb = bench::rss_kb();
  bench::reset_peak();
  const auto t0 = Clock::now();
  if (mode == "search_file" || mode == "search_file_i") {
    // The two modes differ in this flag alone; the command and its other arguments are the same.
    const bool sensitive = mode == "search_file";
    auto r = commands::search_commands::search_file("bench", argv[3], sensitive, false, std::nullopt, registry);
    const double ms = since(t0);
    if (!r) {
      std::fprintf(stderr, "search failed: %s\n", r.error().c_str());
      return 1;
    }
    // Read before the tally below, so that the lock and the walk over the matches do not enter the
    // figures.
    const long peak_kb = bench::hwm_kb(), after_kb = bench::rss_kb();
    // The answer is held in two places: the line numbers returned here and the match list the
    // buffer keeps. Both are added up.
    std::uint64_t kept = r->match_line_numbers.capacity() * sizeof(std::uint64_t);
    {
      auto lock = registry.lock_for_command();
      // The match list is reached through the registry, under its lock. If the id is not found,
      // the figure covers the line numbers alone.
      if (auto* b = (*lock)->get("bench")) kept += answer_bytes(b->get_search_results());
    }
    std::printf("ms=%.1f lines=%llu peak_rss_kb=%ld answer_kb=%llu added_peak_kb=%ld added_after_kb=%ld\n", ms,
                static_cast<unsigned long long>(r->total_matches), peak_rss_kb(),
                static_cast<unsigned long long>(kept / 1024), peak_kb - start_kb, after_kb - start_kb);
    return 0;
  }
  if (mode == "find") {
    auto r = commands::search_commands::search_file_substring_lines("bench", argv[3], true, registry);
    const double ms = since(t0);
    if (!r) {
      std::fprintf(stderr, "find failed: %s\n", r.error().c_str());
      return 1;
    }
    std::printf("ms=%.1f lines=%zu peak_rss_kb=%ld\n", ms, r->size(), peak_rss_kb());
    return 0;
  }
  // Reached only after the log has been opened, so a misspelt mode still pays for the opening.
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
