// Benchmark of the table and chart operations on a table node of seven
// columns: generates N rows (the same rows for every run), writes them as a
// CSV file for the comparison script, and times each operation twice (the
// first call and a repeat) with the memory it adds. Given a spill folder, the
// rows are then spilled there and the same operations are timed on the
// spilled node, with each one's time against its in-memory time and the
// memory the process holds above what it held once the rows were spilled;
// the spill records the columns of plain groups as a run's spill does.
//   bench_table_ops <rows> <csv output> <json output> [spill folder]
#include <malloc.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "regex_analysis/charts/node_chart_data.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/node_results.hpp"
#include "regex_analysis/tables/result_export.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/table_view_state.hpp"
#include "regex_analysis/tables/written_columns.hpp"
#include "util/cpu_pool.hpp"

#include "bench_rng.hpp"

namespace m = regex_analysis::model;
namespace t = regex_analysis::tables;
namespace c = regex_analysis::charts;
using Clock = std::chrono::steady_clock;

namespace {

using bench::Rng;

const char* kLevels[] = {"INFO", "INFO", "INFO", "INFO", "INFO", "DEBUG", "DEBUG", "WARN", "ERROR", "TRACE"};
const char* kMethods[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE", "PATCH"};
// Most paths hold an id, so that the column has very many distinct texts
// (no code answers it) as a real request log's has.
const char* kPaths[] = {"/api/v1/orders/{}", "/api/v1/users/{}/me", "/health", "/api/v2/search/{}", "/static/app.js",
                        "/api/v1/payments/{}/authorize", "/api/v2/orders/{}/export", "/login"};
const unsigned kStatus[] = {200, 200, 200, 200, 200, 201, 204, 301, 304, 400, 401, 403, 404, 500, 502, 503, 504};
const char* kHeaders[] = {"Time", "Level", "Method", "Path", "Status", "Bytes", "Rt"};

double rss_mib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::atof(line.c_str() + std::string_view(field).size()) / 1024.0;
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The highest peak resident set any measured call reached.
double g_highest_peak = 0;

// The rows of a table node: each row's text holds its seven cells separated
// by single spaces, the groups are spans of it. The CSV gets the same cells.
// With BENCH_LOG_ROWS=1 the rows are written to a log beside the CSV and
// refer to its lines, as the rows of a run over a log do; else their texts
// are kept in the store.
m::NodeRows make_rows(std::uint64_t n, const std::string& csv_path) {
  const bool log_rows = std::getenv("BENCH_LOG_ROWS") && std::string_view(std::getenv("BENCH_LOG_ROWS")) == "1";
  const std::string log_path = csv_path + ".log";
  std::FILE* log = log_rows ? std::fopen(log_path.c_str(), "wb") : nullptr;
  std::FILE* csv = std::fopen(csv_path.c_str(), "wb");
  if (!csv || (log_rows && !log)) {
    std::perror(csv_path.c_str());
    std::exit(1);
  }
  std::vector<std::array<m::GroupSpan, 7>> spans;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> lines;  // offset, length
  std::uint64_t offset = 0;
  m::NodeRows rows;
  rows.reserve(n);
  std::fputs("Time,Level,Method,Path,Status,Bytes,Rt\n", csv);
  Rng rng{0x9E3779B97F4A7C15ull};
  std::int64_t ms = 1'735'689'600'000;
  m::ResultLine row;
  row.captures.resize(8);
  char buf[256];
  for (std::uint64_t i = 0; i < n; ++i) {
    ms += rng.below(40);
    const std::int64_t secs = ms / 1000;
    const std::string cells[7] = {
        std::to_string(secs) + "." + std::to_string(1000 + ms % 1000).substr(1),
        kLevels[rng.below(10)],
        kMethods[rng.below(7)],
        [&] {
          std::string path = kPaths[rng.below(8)];
          if (const auto at = path.find("{}"); at != std::string::npos)
            path.replace(at, 2, std::to_string(rng.below(1 << 20)));
          return path;
        }(),
        std::to_string(kStatus[rng.below(17)]),
        std::to_string(rng.below(1 << 20)),
        [&] {
          std::snprintf(buf, sizeof buf, "%.3f", 0.001 * (1 + rng.below(5000)) * (1 + rng.below(4)));
          return std::string(buf);
        }()};
    row.lineNumber = i + 1;
    row.displayText.clear();
    for (int k = 0; k < 7; ++k) {
      if (k) row.displayText += ' ';
      row.displayText += cells[k];
      row.captures[static_cast<std::size_t>(k) + 1] = cells[k];
    }
    row.originalText = row.displayText;
    if (log_rows) {
      std::array<m::GroupSpan, 7> at{};
      std::uint32_t from = 0;
      for (int k = 0; k < 7; ++k) {
        at[k] = {from, static_cast<std::uint32_t>(cells[k].size())};
        from += static_cast<std::uint32_t>(cells[k].size()) + 1;
      }
      spans.push_back(at);
      lines.emplace_back(offset, static_cast<std::uint32_t>(row.displayText.size()));
      std::fprintf(log, "%s\n", row.displayText.c_str());
      offset += row.displayText.size() + 1;
    } else {
      rows.append(row);
    }
    std::fprintf(csv, "%s,%s,%s,%s,%s,%s,%s\n", cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                 cells[3].c_str(), cells[4].c_str(), cells[5].c_str(), cells[6].c_str());
  }
  std::fclose(csv);
  if (!log_rows) return rows;
  std::fclose(log);
  auto text = m::LogText::open(log_path);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    std::exit(1);
  }
  m::NodeRows from_log(*text);
  from_log.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) from_log.append_line(i + 1, lines[i].first, lines[i].second, spans[i]);
  return from_log;
}

m::RegexTree make_tree(m::NodeRows rows) {
  m::RegexTree tree;
  auto table = m::RegexNode::make("node_1", std::nullopt);
  table.resultView = m::NodeResultView::table;
  m::TableConfig config;
  config.tableName = "requests";
  for (int k = 0; k < 7; ++k) {
    m::TableColumnSpec col{kHeaders[k], "$" + std::to_string(k + 1), std::nullopt};
    if (k >= 4) col.sortType = m::ColumnSortType::decimal;
    config.columns.push_back(col);
  }
  config.viewState = m::TableViewState{};
  table.tableConfig = config;
  table.set_rows(std::move(rows));
  tree.nodes.put("node_1", std::move(table));
  auto g = m::RegexNode::make("node_2", std::string("node_1"));
  g.nodeKind = m::NodeKind::graph;
  m::GraphConfig graph;
  graph.chartType = m::GraphChartType::histogram;
  graph.yAxes = {{"$7", std::nullopt}};
  g.graphConfig = graph;
  tree.nodes.put("node_2", std::move(g));
  return tree;
}

struct Timing {
  std::string op;
  double first_ms = 0, repeat_ms = 0, added_mib = 0;
  std::string check;
};

// Runs `op` twice; the memory is the larger peak above the resident set
// before each call.
// BENCH_OPS names the operations to run (all when unset), for profiles.
bool wanted(const std::string& name) {
  const char* only = std::getenv("BENCH_OPS");
  return !only || std::string_view(only).contains(name);
}

Timing measure(const std::string& name, const std::function<std::string()>& op) {
  Timing out{name};
  if (!wanted(name)) return out;
  for (int round = 0; round < 2; ++round) {
    malloc_trim(0);
    const double base = rss_mib("VmRSS:");
    reset_peak();
    const auto t0 = Clock::now();
    out.check = op();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    (round == 0 ? out.first_ms : out.repeat_ms) = ms;
    const double peak = rss_mib("VmHWM:");
    g_highest_peak = std::max(g_highest_peak, peak);
    out.added_mib = std::max(out.added_mib, peak - base);
  }
  std::fprintf(stderr, "  %-28s first %9.1f ms  repeat %9.1f ms  +%6.0f MiB  (%s)\n", name.c_str(), out.first_ms,
               out.repeat_ms, out.added_mib, out.check.c_str());
  return out;
}

std::string order_check(const m::ViewOrder& order) {
  if (order.empty()) return "0 rows";
  return std::to_string(order.size()) + " rows, first " + std::to_string(order.front()) + ", last " +
         std::to_string(order.back());
}

// The operations of the table, in order, on node_1 of `tree`; a spilled
// node is sorted as the table view command sorts it, by rewriting its files.
std::vector<Timing> run_ops(m::RegexTree& tree) {
  m::RegexNode& node = *tree.node("node_1");
  auto& state = *node.tableConfig->viewState;
  std::vector<Timing> timings;
  regex_analysis::spill::LaunchLocks locks;

  state = {};
  state.sortColumn = "Bytes";
  if (node.spill) {
    timings.push_back(measure("sort_bytes", [&] {
      m::TableViewState sorted;
      sorted.sortColumn = "Bytes";
      auto done = t::apply_table_view_state(tree, "node_1", sorted, locks);
      if (!done) return done.error();
      auto first = t::get_node_results(tree, "node_1", 0, 1);
      return first && !first->empty() ? "first Bytes " + first->front().captures.at(6) : std::string("no rows");
    }));
  } else {
    timings.push_back(
        measure("sort_bytes", [&] { return order_check(t::compute_table_storage_indices_uncached(node)); }));
  }
  state = {};
  state.columnFilters["Status"] = {"500", "502", "503", "504"};
  timings.push_back(
      measure("filter_status", [&] { return order_check(t::compute_table_storage_indices_uncached(node)); }));
  // Path holds very many texts, matched cell by cell; Method a few, each
  // matched once.
  const struct {
    const char* op;
    const char* column;
    const char* pattern;
  } patterns[] = {{"pattern_path", "Path", "^/api/v1/"},
                  {"pattern_path_re", "Path", "^/api/v1/users/[0-9]*42/me$"},
                  {"pattern_method", "Method", "^P(OST|UT)$"}};
  for (const auto& p : patterns) {
    state = {};
    state.columnPatternFilters[p.column] = m::ColumnPatternFilter{p.pattern};
    timings.push_back(measure(p.op, [&] { return order_check(t::compute_table_storage_indices_uncached(node)); }));
  }
  state = {};
  timings.push_back(measure("distinct_method", [&] {
    auto d = t::table_column_distinct_for_filter_ui(node, "Method");
    return d ? std::to_string(d->values.size()) + " values" : d.error();
  }));
  for (const char* query : {"users", "4242"}) {
    timings.push_back(measure(std::string("find_") + query, [&] {
      auto found = t::table_view_text_search_row_indices(node, query, true);
      return found ? std::to_string(found->size()) + " hits" : found.error();
    }));
  }
  // The same finds in the view sorted by a number (its order made before
  // the clock starts), which should take the time of the unsorted ones.
  if (!node.spill && (wanted("find_sorted_users") || wanted("find_sorted_4242"))) {
    state.sortColumn = "Bytes";
    t::table_view_order(node);
    for (const char* query : {"users", "4242"}) {
      timings.push_back(measure(std::string("find_sorted_") + query, [&] {
        auto found = t::table_view_text_search_row_indices(node, query, true);
        return found ? std::to_string(found->size()) + " hits" : found.error();
      }));
    }
    state = {};
  }
  std::vector<t::ExportColumnSpec> columns;
  for (const auto& col : node.tableConfig->columns) columns.push_back({col.header, col.captureRef});
  timings.push_back(measure("export_csv", [&] {
    auto e = t::export_results(node, "table_csv", columns, {});
    return e ? std::to_string(e->plain.size()) + " bytes" : e.error();
  }));
  // The same export as the bridge streams it, escaped for JSON as it is
  // rendered, its parts taken as a sender takes them and let go (a spilled
  // node's export is rendered whole instead, as the bridge does).
  // The one CPU pool of the process, as the composition makes it.
  const auto pool = std::make_shared<util::thread_pool::ThreadPool>(util::thread_pool::pool_bound(), "cpu-pool");
  timings.push_back(measure("export_csv_parts", [&] {
    auto parts = t::export_in_parts(pool, node, "table_csv", columns, {}, true);
    if (!parts) return parts.error();
    if (!*parts) {
      auto e = t::export_results(node, "table_csv", columns, {});
      return e ? "rendered whole: " + std::to_string(e->plain.size()) + " bytes" : e.error();
    }
    std::string part;
    std::size_t bytes = 0, count = 0;
    for (; (*parts)->next(part); ++count) bytes += part.size();
    return std::to_string(bytes) + " escaped bytes in " + std::to_string(count) + " parts";
  }));
  tree.node("node_2")->graphConfig->chartType = m::GraphChartType::histogram;
  timings.push_back(measure("histogram", [&] {
    auto r = c::compute_graph_data_for_node(tree, "node_2");
    if (!r || !std::holds_alternative<c::Histogram>(*r)) return std::string("no histogram");
    const auto& h = std::get<c::Histogram>(*r);
    return "p50 " + std::to_string(h.p50) + " p95 " + std::to_string(h.p95) + " p99 " + std::to_string(h.p99);
  }));
  tree.node("node_2")->graphConfig->chartType = m::GraphChartType::boxPlot;
  timings.push_back(measure("box_plot", [&] {
    auto r = c::compute_graph_data_for_node(tree, "node_2");
    if (!r || !std::holds_alternative<c::BoxPlot>(*r)) return std::string("no box plot");
    const auto& b = std::get<c::BoxPlot>(*r).boxes.at(0);
    return "median " + std::to_string(b.median);
  }));
  return timings;
}

// Hands the node's rows to the spill store in `folder` and drops them.
void spill_node(m::RegexTree& tree, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  m::RegexNode& node = *tree.node("node_1");
  const auto t0 = Clock::now();
  regex_analysis::spill::LaunchLocks locks;
  auto writer = regex_analysis::spill::SpillWriter::create(
      folder / "bench_table_ops.jsonl", folder / "bench_table_ops.jsonl.idx", locks, t::column_tap(folder));
  if (!writer) {
    std::fprintf(stderr, "%s\n", writer.error().c_str());
    std::exit(1);
  }
  {
    const m::NodeRows& rows = node.rows();
    m::RowReader read(rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (auto a = writer->append(read(i)); !a) {
        std::fprintf(stderr, "%s\n", a.error().c_str());
        std::exit(1);
      }
  }
  auto written = writer->finish();
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    std::exit(1);
  }
  node.spill = written->handle;
  t::hold_written_columns(*node.spill, std::move(written->tapped));
  node.set_rows(m::NodeRows{});
  malloc_trim(0);
  std::fprintf(stderr, "ours: spilled to %s in %.1f s (%.0f MiB), resident %.0f MiB\n", node.spill->rows_file.c_str(),
               std::chrono::duration<double>(Clock::now() - t0).count(),
               static_cast<double>(std::filesystem::file_size(node.spill->rows_file)) / 1048576.0, rss_mib("VmRSS:"));
}

// The same operations on the node spilled, each against its in-memory time,
// and the memory above the resident set once the rows were spilled.
void spilled_mode(m::RegexTree& tree, const std::filesystem::path& folder, const std::vector<Timing>& in_memory) {
  spill_node(tree, folder);
  const double base = rss_mib("VmRSS:");
  g_highest_peak = 0;
  std::fprintf(stderr, "ours, spilled node:\n");
  const std::vector<Timing> spilled = run_ops(tree);
  const double peak = g_highest_peak - base, held = rss_mib("VmRSS:") - base;
  std::fprintf(stderr, "\n%llu rows spilled    first / in-memory first   repeat / in-memory repeat\n",
               static_cast<unsigned long long>(tree.node("node_1")->spill->total_rows));
  for (const auto& op : spilled)
    for (const auto& mem : in_memory)
      if (mem.op == op.op)
        std::fprintf(stderr, "  %-16s %10.2fx %24.2fx\n", op.op.c_str(), op.first_ms / std::max(mem.first_ms, 1e-3),
                     op.repeat_ms / std::max(mem.repeat_ms, 1e-3));
  std::fprintf(stderr, "  memory above the spilled start: peak (VmHWM) +%.0f MiB, held at the end (VmRSS) +%.0f MiB\n",
               peak, held);
  regex_analysis::spill::remove_spill_pair(*tree.node("node_1")->spill);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: bench_table_ops <rows> <csv output> <json output> [spill folder]\n");
    return 2;
  }
  const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
  const auto t0 = Clock::now();
  auto tree = make_tree(make_rows(n, argv[2]));
  std::fprintf(stderr, "ours: %llu rows made in %.1f s, resident %.0f MiB\n", static_cast<unsigned long long>(n),
               std::chrono::duration<double>(Clock::now() - t0).count(), rss_mib("VmRSS:"));
  const std::vector<Timing> timings = run_ops(tree);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::perror(argv[3]);
    return 1;
  }
  std::fprintf(out, "{\"rows\":%llu,\"ops\":[", static_cast<unsigned long long>(n));
  for (std::size_t i = 0; i < timings.size(); ++i)
    std::fprintf(out, "%s{\"op\":\"%s\",\"first_ms\":%.3f,\"repeat_ms\":%.3f,\"added_mib\":%.1f}", i ? "," : "",
                 timings[i].op.c_str(), timings[i].first_ms, timings[i].repeat_ms, timings[i].added_mib);
  std::fprintf(out, "]}\n");
  std::fclose(out);
  if (argc == 5) spilled_mode(tree, argv[4], timings);
  return 0;
}
