// Benchmark of the chart data of a node: a histogram and a box plot over N
// rows (10 million by default) of its parent, held in memory or spilled to disk. Prints the
// time of the chart and the peak memory it added above the rows themselves.
//   bench_chart memory [rows]   bench_chart spill [rows] [folder]
//   bench_chart csv [rows] file   (the same values as CSV, for the peer)
// Run each mode in its own process so that its peak memory is its own.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace m = regex_analysis::model;
namespace c = regex_analysis::charts;
using Clock = std::chrono::steady_clock;

namespace {

double secs_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Resident set now and its high-water mark, in MiB, from /proc/self/status.
std::pair<double, double> rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  double now = 0, peak = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.starts_with("VmHWM:")) peak = std::atof(line.c_str() + 6) / 1024.0;
  }
  return {now, peak};
}

// Lowers the high-water mark to the present resident set.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<m::ResultLine> make_rows(std::uint64_t n) {
  std::vector<m::ResultLine> rows(n);
  std::mt19937_64 rng(42);
  std::lognormal_distribution<double> latency(3.0, 1.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto& r = rows[i];
    r.lineNumber = i;
    r.captures = {"", std::to_string(latency(rng))};
    r.displayText = "ms=" + r.captures[1];
  }
  return rows;
}

m::RegexTree tree_with_chart() {
  m::RegexTree tree;
  tree.nodes.put("node_1", m::RegexNode::make("node_1", std::string("root")));
  auto g = m::RegexNode::make("node_2", std::string("node_1"));
  g.nodeKind = m::NodeKind::graph;
  m::GraphConfig config;
  config.chartType = m::GraphChartType::histogram;
  config.yAxes = {{"$1", std::nullopt}};
  g.graphConfig = config;
  tree.nodes.put("node_2", std::move(g));
  return tree;
}

int chart(const m::RegexTree& tree, const char* mode, std::uint64_t n) {
  malloc_trim(0);
  const double base = rss_mib().first;
  reset_peak();
  const auto t = Clock::now();
  auto r = c::compute_graph_data_for_node(tree, "node_2");
  const double secs = secs_since(t);
  const double peak = rss_mib().second;
  if (!r || !std::holds_alternative<c::Histogram>(*r)) {
    std::fprintf(stderr, "no histogram: %s\n", r ? c::to_json(*r).dump().c_str() : r.error().c_str());
    return 1;
  }
  const auto& h = std::get<c::Histogram>(*r);
  std::printf("%s: histogram of %llu rows in %.2f s (%.1f M rows/s), peak +%.0f MiB above %.0f MiB; "
              "total %llu, p50 %.3f, p99 %.3f\n",
              mode, static_cast<unsigned long long>(n), secs, static_cast<double>(n) / secs / 1e6, peak - base,
              base, static_cast<unsigned long long>(h.total_count), h.p50, h.p99);
  return 0;
}

// The box plot of the same rows: one box, quartiles narrowed on further
// walks once the rows pass the value cap.
int box_plot(m::RegexTree& tree, const char* mode, std::uint64_t n) {
  tree.node("node_2")->graphConfig->chartType = m::GraphChartType::boxPlot;
  malloc_trim(0);
  const double base = rss_mib().first;
  reset_peak();
  const auto t = Clock::now();
  auto r = c::compute_graph_data_for_node(tree, "node_2");
  const double secs = secs_since(t);
  const double peak = rss_mib().second;
  if (!r || !std::holds_alternative<c::BoxPlot>(*r) || std::get<c::BoxPlot>(*r).boxes.size() != 1) {
    std::fprintf(stderr, "no box plot: %s\n", r ? c::to_json(*r).dump().c_str() : r.error().c_str());
    return 1;
  }
  const auto& b = std::get<c::BoxPlot>(*r).boxes[0];
  std::printf("%s: box plot of %llu rows in %.2f s (%.1f M rows/s), peak +%.0f MiB above %.0f MiB; "
              "q1 %.3f, median %.3f, q3 %.3f, %zu outliers\n",
              mode, static_cast<unsigned long long>(n), secs, static_cast<double>(n) / secs / 1e6, peak - base, base,
              b.q1, b.median, b.q3, b.outliers.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "memory";
  const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
  auto tree = tree_with_chart();
  if (mode == "memory") {
    tree.node("node_1")->set_rows(make_rows(n));
    if (int rc = chart(tree, "memory", n)) return rc;
    return box_plot(tree, "memory", n);
  }
  if (mode == "csv") {
    if (argc < 4) return std::fprintf(stderr, "usage: bench_chart csv rows file\n"), 2;
    std::ofstream out(argv[3]);
    out << "v\n";
    for (const auto& r : make_rows(n)) out << r.captures[1] << '\n';
    return out ? 0 : 1;
  }
  if (mode == "spill") {
    const std::filesystem::path folder =
        argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "sablemoor-chart-bench";
    std::filesystem::create_directories(folder);
    {
      const auto t = Clock::now();
      auto rows = make_rows(n);
      auto w = regex_analysis::disk_results::write_results(rows, folder / "rows.jsonl", folder / "rows.jsonl.idx");
      if (!w) {
        std::fprintf(stderr, "%s\n", w.error().c_str());
        return 1;
      }
      tree.node("node_1")->spill = w->handle;
      std::printf("spill: wrote %llu rows in %.2f s\n", static_cast<unsigned long long>(n), secs_since(t));
    }
    int rc = chart(tree, "spill", n);
    if (rc == 0) rc = box_plot(tree, "spill", n);
    std::filesystem::remove_all(folder);
    return rc;
  }
  std::fprintf(stderr, "usage: bench_chart memory|spill [rows] [folder] | csv rows file\n");
  return 2;
}
