// Export of a large spilled node to CSV: `make` writes N rows (5 million by
// default) as a spill pair through the streaming spill writer; `csv` exports
// the node in its view order (the rows file read straight through) and
// `csv-picked` with every row picked by index (pages through the offset
// index). Prints time, MB/s of the answer and the process's peak memory; run
// each mode in its own process so that its peak is its own.
//   bench_export make [rows] [folder]   bench_export csv|csv-picked [folder]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/result_export.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;

namespace {

int make(std::uint64_t n, const fs::path& folder) {
  fs::create_directories(folder);
  const auto t0 = std::chrono::steady_clock::now();
  dr::LaunchLocks locks;
  auto w = dr::SpillWriter::create(folder / "export.jsonl", folder / "export.jsonl.idx", locks);
  if (!w) return std::fprintf(stderr, "%s\n", w.error().c_str()), 1;
  std::mt19937_64 rng(7);
  m::ResultLine r;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto req = std::to_string(rng() % 1000000);
    const auto ms = std::to_string(rng() % 5000);
    r.lineNumber = i;
    r.displayText = "2026-01-01T00:00:00 INFO host-" + std::to_string(i % 97) + " req=" + req + " took " + ms + "ms";
    r.captures = {"", "host-" + std::to_string(i % 97), req, ms};
    if (auto a = w->append(r); !a) return std::fprintf(stderr, "%s\n", a.error().c_str()), 1;
  }
  auto done = w->finish();
  if (!done) return std::fprintf(stderr, "%s\n", done.error().c_str()), 1;
  std::printf("make: %llu rows, rows file %.0f MiB, in %.1f s\n", static_cast<unsigned long long>(n),
              static_cast<double>(fs::file_size(folder / "export.jsonl")) / 1048576.0, bench::ms_since(t0) / 1000);
  return 0;
}

int csv(const fs::path& folder, bool picked) {
  auto node = m::RegexNode::make("node_1", "root");
  m::DiskResults h;
  h.rows_file = folder / "export.jsonl";
  h.index_file = folder / "export.jsonl.idx";
  h.total_rows = fs::file_size(h.index_file) / 8;
  node.spill = h;
  const std::vector<tables::ExportColumnSpec> columns = {{"Host", "$1"}, {"Request", "$2"}, {"Took", "$3"}, {"Line", "$0"}};
  std::vector<std::uint64_t> rows;
  if (picked) {
    rows.resize(h.total_rows);
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
  }
  const long before_kb = bench::peak_rss_kb();
  const auto t0 = std::chrono::steady_clock::now();
  auto out = tables::export_results(node, "table_csv", columns, rows);
  const double ms = bench::ms_since(t0);
  if (!out) return std::fprintf(stderr, "%s\n", out.error().c_str()), 1;
  const double mb = static_cast<double>(out->plain.size()) / 1e6;
  const double rows_mb = static_cast<double>(fs::file_size(h.rows_file)) / 1e6;
  std::printf("%s: %llu rows in %.2f s; answer %.0f MB (%.0f MB/s), rows file read at %.0f MB/s; "
              "peak memory %.0f MiB (%.0f MiB before, answer %.0f MiB)\n",
              picked ? "csv-picked" : "csv", static_cast<unsigned long long>(h.total_rows), ms / 1000, mb,
              mb / (ms / 1000), rows_mb / (ms / 1000), static_cast<double>(bench::peak_rss_kb()) / 1024,
              static_cast<double>(before_kb) / 1024, static_cast<double>(out->plain.size()) / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make") {
    const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5'000'000;
    return make(n, argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "sablemoor-export-bench");
  }
  if (mode == "csv" || mode == "csv-picked")
    return csv(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "sablemoor-export-bench", mode == "csv-picked");
  std::fprintf(stderr, "usage: bench_export make [rows] [folder] | csv [folder] | csv-picked [folder]\n");
  return 2;
}
