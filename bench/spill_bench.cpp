// Benchmarks of the spill store and the table sort: spills N rows (10
// million by default) and reads one page from the middle; sorts M rows (1
// million by default) by a decimal column. Prints times and peak memory.
//   bench_spill spill [rows] [folder]   bench_spill sort [rows]
// Run each mode in its own process so that its peak memory is its own.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using Clock = std::chrono::steady_clock;

namespace {

double secs_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double peak_mib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The fixed seed gives the same rows for the same n in every run, so timings can be compared. Each
// row draws twice, first for the text and then for the value; swapping the draws would change the
// data.
std::vector<m::ResultLine> make_rows(std::uint64_t n) {
  std::vector<m::ResultLine> rows(n);
  std::mt19937_64 rng(42);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto& r = rows[i];
    r.lineNumber = i * 3;
    r.displayText = "2026-01-01 INFO req=" + std::to_string(rng() % 1000000) + " ok";
    // Slot 0 stays empty and slot 1 holds the number that the "$1" column of bench_sort reads. A
    // draw of 1234567 becomes 12345.67, stored as "12345.670000". Values can repeat.
    r.captures = {"", std::to_string(static_cast<double>(rng() % 10000000) / 100.0)};
  }
  return rows;
}

// The rows are made before the write is timed and stay in memory to the end, because the page
// check compares against them. The printed peak therefore includes them.
int bench_spill(std::uint64_t n, std::filesystem::path folder) {
  std::filesystem::create_directories(folder);
  auto t = Clock::now();
  const auto rows = make_rows(n);
  std::printf("spill: made %llu rows in %.2f s (peak %.0f MiB)\n",
              static_cast<unsigned long long>(n), secs_since(t), peak_mib());

  // Declared before the clock restarts, so its setup is not timed, and before w, so it is
  // destroyed after it.
  dr::LaunchLocks locks;
  t = Clock::now();
  auto w = dr::write_results(rows, folder / "bench.jsonl", folder / "bench.jsonl.idx", locks);
  if (!w) {
    std::fprintf(stderr, "%s\n", w.error().c_str());
    return 1;
  }
  const double write_s = secs_since(t);
  const auto bytes = std::filesystem::file_size(folder / "bench.jsonl");
  // The index size is worked out at eight bytes a row, not read from the file: 10,000,000 rows
  // print as 76 MiB. The speed uses millions of bytes, the sizes 1,048,576.
  std::printf("spill: write_results %.2f s, %.0f MB/s, rows file %.0f MiB, index %.0f MiB\n", write_s,
              static_cast<double>(bytes) / 1e6 / write_s, static_cast<double>(bytes) / 1048576.0,
              static_cast<double>(n * 8) / 1048576.0);

  t = Clock::now();
  // The page starts at row n / 2, so 10,000,000 rows give 5,000,000 and a single row gives 0.
  const auto positions = w->handle.view_indices_for_range(n / 2, 100);
  auto page = dr::read_rows(w->handle.rows_file, w->handle.index_file, positions);
  // The tests run left to right: a failed read is never dereferenced, and n > 0 keeps an empty
  // page from being indexed. Only the first row's content is compared, the rest by count.
  if (!page || page->size() != positions.size() || (n > 0 && (*page)[0] != rows[n / 2])) {
    std::fprintf(stderr, "page read failed\n");
    return 1;
  }
  // The time includes finding the positions and the check above as well as the read.
  std::printf("spill: page of %zu rows from the middle in %.3f ms\n", page->size(),
              secs_since(t) * 1000.0);
  std::printf("spill: peak memory %.0f MiB\n", peak_mib());
  std::filesystem::remove(folder / "bench.jsonl");
  std::filesystem::remove(folder / "bench.jsonl.idx");
  return 0;  // the launch lock goes at exit
}

// Times the bare sort of a position list, then asks for the node's whole view order twice to set
// the first call against the repeated one. Fails when the order does not hold n entries.
int bench_sort(std::uint64_t n) {
  auto node = m::RegexNode::make("node_1", "root");
  node.set_rows(make_rows(n));
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"Value", "$1", m::ColumnSortType::decimal}};
  table.viewState.emplace();
  table.viewState->sortColumn = "Value";
  node.tableConfig = table;
  // Taken with the rows already built, so the final peak minus this value is what the sorting
  // added.
  const double before = peak_mib();

  auto t = Clock::now();
  // Positions start as 0, 1, 2 and so on, and the sort rearranges them while the rows stay in
  // place. Filling the list is part of the printed time.
  std::vector<std::uint64_t> positions(n);
  std::iota(positions.begin(), positions.end(), std::uint64_t{0});
  tables::sort_indices_by_column(positions, node.rows(), table.columns[0], false);
  std::printf("sort: sort_indices_by_column over %llu rows in %.3f s\n",
              static_cast<unsigned long long>(n), secs_since(t));

  t = Clock::now();
  const auto order = tables::table_view_order(node);
  // Saved before the clock restarts for the second call. The node must stay unchanged between the
  // two calls for the repeat to be a fair one.
  const double first = secs_since(t);
  t = Clock::now();
  const auto again = tables::table_view_order(node);
  std::printf("sort: view order %.3f s, cached %.6f s (same order: %s)\n", first, secs_since(t),
              order == again ? "yes" : "no");
  std::printf("sort: peak memory %.0f MiB (%.0f MiB with the rows alone)\n", peak_mib(), before);
  return order->size() == n ? 0 : 1;
}

}  // namespace

// A count that is not a number parses as 0 and runs the mode with no rows. Without a folder, spill
// mode works under the system's temporary directory; bench_spill creates the folder and on success
// removes its two files but not the folder.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "spill") {
    const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
    const std::filesystem::path folder =
        argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "sablemoor_spill_bench";
    return bench_spill(n, folder);
  }
  if (mode == "sort") return bench_sort(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000);
  std::fprintf(stderr, "usage: bench_spill spill [rows] [folder] | sort [rows]\n");
  return 2;
}
