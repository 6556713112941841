// Benchmark of the chart data of a node over N rows (10 million by default)
// of its parent. In memory: every chart type's data, first (its columns
// built) and repeated, with the peak memory each added above the rows and
// the size of its answer; spilled to disk: the histogram and the box plot.
//   bench_chart memory [rows]   bench_chart spill [rows] [folder]
//   bench_chart csv [rows] file   (the same values as CSV, for the peer)
//   bench_chart answer [rows]     (a line chart, a timeline and a heat map:
//                                  the chart, its JSON value and its text)
// Run each mode in its own process so that its peak memory is its own.
// The memory mode also prints one line per chart for the peer's ratios:
//   ours NAME FIRST_MS REPEAT_MS
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "regex_analysis/charts/graph_data_text.hpp"
#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "util/cpu_pool.hpp"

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

// One request row: captures 1 latency (decimal), 2 bytes, 3 method, 4
// status, 5 start and 6 end (whole milliseconds).
class RowMaker {
 public:
  m::ResultLine next(std::uint64_t i) {
    static const char* const kMethods[] = {"GET", "GET", "GET", "GET", "GET", "GET", "POST", "POST", "PUT", "DELETE"};
    static const char* const kStatus[] = {"200", "200", "200", "200", "200", "200", "200", "304", "404", "500", "503"};
    const double rt = latency_(rng_);
    const auto start = static_cast<std::uint64_t>(i * 10 + rng_() % 10);
    m::ResultLine r;
    r.lineNumber = i;
    r.captures = {"",
                  std::to_string(rt),
                  std::to_string(static_cast<std::uint64_t>(size_(rng_) * 100)),
                  kMethods[rng_() % 10],
                  kStatus[rng_() % 11],
                  std::to_string(start),
                  std::to_string(start + static_cast<std::uint64_t>(rt))};
    r.displayText = "ms=" + r.captures[1];
    for (std::size_t k = 2; k < r.captures.size(); ++k) r.displayText += " " + r.captures[k];
    return r;
  }

 private:
  std::mt19937_64 rng_{42};
  std::lognormal_distribution<double> latency_{3.0, 1.0};
  std::lognormal_distribution<double> size_{3.0, 1.5};
};

std::vector<m::ResultLine> make_rows(std::uint64_t n) {
  std::vector<m::ResultLine> rows(n);
  RowMaker maker;
  for (std::uint64_t i = 0; i < n; ++i) rows[i] = maker.next(i);
  return rows;
}

// The rows straight into a node's store, without a list of them all.
m::NodeRows make_store(std::uint64_t n) {
  m::NodeRows rows;
  RowMaker maker;
  for (std::uint64_t i = 0; i < n; ++i) rows.append(maker.next(i));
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

// Bytes of the answer itself, beside what computing it added.
std::uint64_t answer_bytes(const c::GraphDataResult& r) {
  std::uint64_t bytes = 0;
  if (const auto* l = std::get_if<c::LineSeries>(&r))
    for (const auto& s : l->series) bytes += (s.x.capacity() + s.y.capacity()) * sizeof(double);
  if (const auto* t = std::get_if<c::Timeline>(&r))
    for (const auto& lane : t->lanes) bytes += lane.events.capacity() * sizeof(c::TimelineEvent);
  return bytes;
}

struct Timed {
  double secs = 0, peak_mib = 0, answer_mib = 0;
  std::string summary;
};

Timed timed_chart(const m::RegexTree& tree) {
  malloc_trim(0);
  const double base = rss_mib().first;
  reset_peak();
  const auto t = Clock::now();
  auto r = c::compute_graph_data_for_node(tree, "node_2");
  Timed out;
  out.secs = secs_since(t);
  out.peak_mib = rss_mib().second - base;
  if (!r) {
    out.summary = "error: " + r.error();
    return out;
  }
  out.answer_mib = static_cast<double>(answer_bytes(*r)) / 1048576.0;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, c::Heatmap2D>) {
          std::uint64_t sum = 0;
          for (const auto& z : v.z)
            for (auto x : z) sum += x;
          out.summary = std::to_string(v.z.size()) + " rows of cells, " + std::to_string(sum) + " counted";
        } else if constexpr (std::is_same_v<T, c::CategoricalBar>) {
          out.summary = std::to_string(v.categories.size()) + " categories, " + std::to_string(v.series.size()) + " series";
        } else if constexpr (std::is_same_v<T, c::Timeline>) {
          std::uint64_t events = 0;
          for (const auto& l : v.lanes) events += l.events.size();
          out.summary = std::to_string(v.lanes.size()) + " lanes, " + std::to_string(events) + " events";
        } else if constexpr (std::is_same_v<T, c::LineSeries>) {
          out.summary = std::to_string(v.series.size()) + " series of " +
                        std::to_string(v.series.empty() ? 0 : v.series[0].x.size()) + " points";
        } else if constexpr (std::is_same_v<T, c::Histogram>) {
          out.summary = "total " + std::to_string(v.total_count);
        } else if constexpr (std::is_same_v<T, c::BoxPlot>) {
          out.summary = std::to_string(v.boxes.size()) + " boxes";
        } else {
          out.summary = c::to_json(*r).dump();
        }
      },
      *r);
  return out;
}

// Every chart of the rows in memory, each first with no columns kept from
// the charts before it, then again.
int all_charts(m::RegexTree& tree, std::uint64_t n) {
  struct Chart {
    const char* name;
    m::GraphConfig config;
  };
  auto make = [](m::GraphChartType type) {
    m::GraphConfig g;
    g.chartType = type;
    return g;
  };
  auto ax = [](const char* ref) { return m::GraphAxisConfig{ref, std::nullopt}; };
  std::vector<Chart> charts;
  auto g = make(m::GraphChartType::histogram);
  g.yAxes = {ax("$1")};
  charts.push_back({"histogram", g});
  g.chartType = m::GraphChartType::boxPlot;
  charts.push_back({"box_plot", g});
  g = make(m::GraphChartType::heatmap2D);
  g.xAxis = ax("$1");
  g.yAxes = {ax("$2")};
  charts.push_back({"heatmap_numeric", g});
  g.xAxis = ax("$3");
  g.yAxes = {ax("$4")};
  charts.push_back({"heatmap_text", g});
  g = make(m::GraphChartType::bar);
  g.xAxis = ax("$3");
  g.colorAxis = ax("$4");
  g.yAxes = {ax("$2")};
  charts.push_back({"bar_sum", g});
  g.yAxes = {ax("$1")};
  charts.push_back({"bar_sum_decimal", g});
  g = make(m::GraphChartType::timeline);
  g.xAxis = ax("$5");
  g.endAxis = ax("$6");
  g.laneAxis = ax("$3");
  charts.push_back({"timeline", g});
  g = make(m::GraphChartType::line);
  g.xAxis = ax("$5");
  g.yAxes = {ax("$1")};
  charts.push_back({"line", g});
  for (const auto& chart : charts) {
    tree.node("node_2")->graphConfig = chart.config;
    tree.node("node_1")->rows().derived().clear();
    const Timed first = timed_chart(tree);
    const Timed repeat = timed_chart(tree);
    std::printf("memory: %s of %llu rows: first %.3f s (peak +%.0f MiB), repeat %.3f s (peak +%.0f MiB), "
                "answer %.0f MiB; %s\n",
                chart.name, static_cast<unsigned long long>(n), first.secs, first.peak_mib, repeat.secs,
                repeat.peak_mib, repeat.answer_mib, repeat.summary.c_str());
    std::printf("ours %s %.1f %.1f\n", chart.name, first.secs * 1e3, repeat.secs * 1e3);
    std::fflush(stdout);
  }
  return 0;
}

// The answer of a line chart, a timeline and a heat map of 1000 by 1000
// cells: the chart, the JSON value built from it and that value's compact
// text as the bridge wrote it before, and the text written straight from
// the chart as the command answers now (checked to be the same bytes); and
// the agent tool's sorted form, read back from that text before and built
// at once now.
int answers(m::RegexTree& tree, std::uint64_t n) {
  // The one CPU pool of the process, as the composition makes it.
  util::thread_pool::ThreadPool pool(util::thread_pool::pool_bound(), "cpu-pool");
  auto ax = [](const char* ref) { return m::GraphAxisConfig{ref, std::nullopt}; };
  std::vector<std::pair<const char*, m::GraphConfig>> charts;
  m::GraphConfig g;
  g.chartType = m::GraphChartType::line;
  g.xAxis = ax("$5");
  g.yAxes = {ax("$1")};
  charts.push_back({"line", g});
  g = {};
  g.chartType = m::GraphChartType::timeline;
  g.xAxis = ax("$5");
  g.endAxis = ax("$6");
  g.laneAxis = ax("$3");
  g.colorAxis = ax("$4");
  charts.push_back({"timeline", g});
  g = {};
  g.chartType = m::GraphChartType::heatmap2D;
  g.xAxis = ax("$1");
  g.yAxes = {ax("$2")};
  g.binCount = 1000;
  charts.push_back({"heatmap", g});
  for (const auto& [name, config] : charts) {
    tree.node("node_2")->graphConfig = config;
    (void)c::compute_graph_data_for_node(tree, "node_2");  // the columns, built once
    auto t = Clock::now();
    auto r = c::compute_graph_data_for_node(tree, "node_2");
    const double chart_s = secs_since(t);
    if (!r) return std::fprintf(stderr, "%s: %s\n", name, r.error().c_str()), 1;
    t = Clock::now();
    auto value = c::to_json(*r);
    const double value_s = secs_since(t);
    t = Clock::now();
    const std::string text = value.dump(-1, ' ', false, util::json::Json::error_handler_t::replace);
    const double dump_s = secs_since(t);
    t = Clock::now();
    value = util::json::Json();
    const double free_s = secs_since(t);
    t = Clock::now();
    auto written = c::to_json_text(*r, &pool);
    const double written_s = secs_since(t);
    const bool same = written.size() == text.size() && std::equal(written.begin(), written.end(), text.begin());
    t = Clock::now();
    std::vector<std::uint8_t>().swap(written);
    const double written_free_s = secs_since(t);
    std::printf("answer: %s of %llu rows: chart %.3f s; before: JSON value %.3f s, text %.3f s, value freed %.3f s "
                "(%.3f s); now: text %.3f s, freed %.3f s; %.0f MiB of text, %s\n",
                name, static_cast<unsigned long long>(n), chart_s, value_s, dump_s, free_s, value_s + dump_s + free_s,
                written_s, written_free_s, static_cast<double>(text.size()) / 1048576.0,
                same ? "same bytes" : "BYTES DIFFER");
    if (!same) return 1;
    // The agent tool's sorted form: read back from the ordered form's text
    // before, built at once now.
    t = Clock::now();
    nlohmann::json sorted = nlohmann::json::parse(c::to_json(*r).dump());
    const double reread_s = secs_since(t);
    sorted = nlohmann::json();
    t = Clock::now();
    sorted = c::to_sorted_json(*r);
    const double sorted_s = secs_since(t);
    sorted = nlohmann::json();
    std::printf("answer: %s sorted form: read back %.3f s, built %.3f s\n", name, reread_s, sorted_s);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "memory";
  const std::uint64_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10'000'000;
  auto tree = tree_with_chart();
  if (mode == "memory") {
    const auto t = Clock::now();
    tree.node("node_1")->set_rows(make_store(n));
    malloc_trim(0);
    std::printf("memory: %llu rows made in %.1f s, %.0f MiB resident\n", static_cast<unsigned long long>(n),
                secs_since(t), rss_mib().first);
    return all_charts(tree, n);
  }
  if (mode == "answer") {
    tree.node("node_1")->set_rows(make_store(n));
    return answers(tree, n);
  }
  if (mode == "csv") {
    if (argc < 4) return std::fprintf(stderr, "usage: bench_chart csv rows file\n"), 2;
    std::ofstream out(argv[3]);
    out << "rt,bytes,method,status,start,end\n";
    RowMaker maker;
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto r = maker.next(i);
      out << r.captures[1] << ',' << r.captures[2] << ',' << r.captures[3] << ',' << r.captures[4] << ','
          << r.captures[5] << ',' << r.captures[6] << '\n';
    }
    return out ? 0 : 1;
  }
  if (mode == "spill") {
    const std::filesystem::path folder =
        argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "sablemoor-chart-bench";
    std::filesystem::create_directories(folder);
    {
      const auto t = Clock::now();
      auto rows = make_rows(n);
      regex_analysis::spill::LaunchLocks locks;
      auto w = regex_analysis::spill::write_results(rows, folder / "rows.jsonl", folder / "rows.jsonl.idx", locks);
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
  std::fprintf(stderr, "usage: bench_chart memory|spill|answer [rows] [folder] | csv rows file\n");
  return 2;
}
