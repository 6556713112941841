// A table of trees run twice, on the calling thread and on parallel
// workers: every node must end with the same state, rows (whole records,
// spilled ones read back), capture maxima, statistics and variables.
#include <functional>

#include "parallel_fixture.hpp"
#include "regex_analysis/tables/node_results.hpp"

using namespace parallel_test;

namespace {

model::TableConfig table(std::map<std::string, std::vector<std::string>> filters,
                         std::optional<std::string> sort = {}, bool descending = false) {
  model::TableConfig t;
  t.tableName = "t";
  t.columns = {{"svc", "1", {}}, {"ms", "2", model::ColumnSortType::decimal}};
  model::TableViewState v;
  v.columnFilters = std::move(filters);
  v.sortColumn = std::move(sort);
  v.sortDescending = descending;
  t.viewState = v;
  return t;
}

// A top-level node with three variable-free children and a grandchild.
void wide_children(RegexTree& t, const std::string& p, const std::string& pattern) {
  add(t, p, "root", pattern, "$1 took $2");
  add(t, p + "_a", p, "^(auth|db) took (\\d)", "[$1] $2");
  add(t, p + "_b", p, "took (\\d+)$").context = model::NodeContext{" / ", 1, 0, true};
  auto& c = add(t, p + "_c", p, "^(\\w+) took");
  c.mappingActions = {action(ActionType::toUpper, 1)};
  add(t, p + "_c_x", p + "_c", "^[A-Z]+ took (9\\d\\d)$", "slow $1");
}

struct Case {
  const char* name;
  std::function<void(RegexTree&, const std::filesystem::path& spill_dir)> build;
};

const std::vector<Case> kCases = {
    {"eight top-level branches without variables",
     [](RegexTree& t, const auto&) {
       for (int i = 0; i < 8; ++i) {
         auto id = fmt::format("b{}", i);
         add(t, id, "root", fmt::format("svc=(\\w+) user=(u{}\\d*)", i), "$2@$1");
         add(t, id + "_c", id, "^(u\\d+)@(db|http)$");
       }
     }},
    {"sub-branches under top-level nodes, grandchildren and context",
     [](RegexTree& t, const auto&) {
       wide_children(t, "p", "svc=(\\w+) user=\\w+ ms=(\\d+)");
       wide_children(t, "q", "ERROR svc=(\\w+) user=\\w+ ms=(\\d+)");
     }},
    {"globals across layers, locals, variable-free siblings",
     [](RegexTree& t, const auto&) {
       add(t, "w", "root", "ERROR svc=(\\w+)").mappingActions = {assign_global("last")};
       auto& r = add(t, "r", "root", "WARN svc=(\\w+)");
       r.mappingActions = {prefix("%g:last%-"), assign_global("seen")};
       add(t, "s", "root", "DEBUG svc=(\\w+)").mappingActions = {prefix("%g:seen%:")};
       add(t, "loc", "root", "INFO svc=(\\w+) user=(\\w+)").mappingActions = {assign_local("u", 2),
                                                                              prefix("%l:u%/", 1)};
       wide_children(t, "free", "svc=(\\w+) user=\\w+ ms=(\\d+)");
       // A child with variable activity between variable-free siblings.
       add(t, "free_v", "free", "^(\\w+) took (\\d+)").mappingActions = {assign_global("mid", 2)};
       t.node("free")->children = {"free_a", "free_v", "free_b", "free_c"};
     }},
    {"user default read beside its writer's layer",
     [](RegexTree& t, const auto&) {
       t.variables.set_user("%g:limit%", "100");
       add(t, "a", "root", "ms=(\\d+)").mappingActions = {prefix("%g:limit%<")};
       add(t, "b", "root", "user=(u1)").mappingActions = {prefix("%g:limit%|")};
     }},
    {"table filters and sort on the parents of sub-branches",
     [](RegexTree& t, const auto&) {
       wide_children(t, "p", "svc=(\\w+) user=\\w+ ms=(\\d+)");
       auto& p = *t.node("p");
       p.resultView = model::NodeResultView::table;
       p.tableConfig = table({{"svc", {"auth", "db", "http"}}}, "ms", true);
       wide_children(t, "q", "WARN svc=(\\w+) user=\\w+ ms=(\\d+)");
       auto& q = *t.node("q");
       q.resultView = model::NodeResultView::table;
       q.tableConfig = table({{"svc", {"cache"}}});
     }},
    {"spilled parents and children",
     [](RegexTree& t, const auto& dir) {
       t.sessionId = "sess";
       t.spillConfig = model::SpillConfig{dir, 40};
       wide_children(t, "p", "svc=(\\w+) user=\\w+ ms=(\\d+)");
       wide_children(t, "q", "(?:INFO|WARN) svc=(\\w+) user=\\w+ ms=(\\d+)");
       add(t, "small", "root", "ERROR svc=(db)");
     }},
    {"disabled nodes, other kinds and multi-pattern nodes",
     [](RegexTree& t, const auto&) {
       wide_children(t, "p", "svc=(\\w+) user=\\w+ ms=(\\d+)");
       t.node("p_b")->enabled = false;
       t.node("p_c_x")->nodeKind = model::NodeKind::graph;
       // Below a graph node nothing runs: rows from an earlier run stay.
       ResultLine earlier;
       earlier.displayText = "from an earlier run";
       auto& kept = add(t, "p_c_x_s", "p_c_x", "x");
       kept.set_rows({earlier});
       kept.captureMaxText = {{"0", "from an earlier run"}};
       kept.state = NodeState::success;
       auto& m = add(t, "m", "root", "ERROR svc=(\\w+)", "E:$a.1");
       m.extraPatterns = {"WARN svc=(db)"};
       m.extraReplacements = {"W:$b.1"};
       add(t, "m_c", "m", "^E:(\\w+)");
       add(t, "m_d", "m", "^W:");
       add(t, "off", "root", "INFO").enabled = false;
     }},
};

}  // namespace

TEST(ParallelRun, SameRowsAsTheSequentialRun) {
  TempDir dir;
  const auto log = dir.write("svc.log", service_log(700));
  std::filesystem::create_directories(dir.path / "spill");
  auto buf = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
  ASSERT_TRUE(buf) << buf.error();

  for (const auto& c : kCases) {
    RegexTree base;
    c.build(base, dir.path / "spill");
    RegexTree seq_tree = base.full_clone();
    auto seq = run(seq_tree, *buf, false, 4);
    ASSERT_TRUE(seq.result) << c.name << ": " << seq.result.error();
    const auto want = snapshot(seq_tree);
    const auto want_vars = variables(seq_tree);

    for (std::size_t workers : {2u, 4u}) {
      RegexTree par_tree = base.full_clone();
      auto par = run(par_tree, *buf, true, workers);
      ASSERT_TRUE(par.result) << c.name << ": " << par.result.error();
      EXPECT_TRUE(has_line(par.progress, "Parallel top-level scheduler enabled (layered mode)")) << c.name;
      const bool layer_ran_parallel = std::any_of(par.progress.begin(), par.progress.end(), [](const auto& l) {
        return l.starts_with("Executing layer ") && l.ends_with(" branches in parallel");
      });
      EXPECT_TRUE(layer_ran_parallel) << c.name;

      const auto got = snapshot(par_tree);
      ASSERT_EQ(got.size(), want.size()) << c.name;
      for (const auto& [id, node] : want) {
        const auto& other = got.at(id);
        EXPECT_EQ(other.state, node.state) << c.name << " node " << id << " workers " << workers;
        EXPECT_EQ(other.spilled, node.spilled) << c.name << " node " << id;
        EXPECT_EQ(other.rows.size(), node.rows.size()) << c.name << " node " << id;
        EXPECT_TRUE(other.rows == node.rows) << c.name << " node " << id << " workers " << workers;
        EXPECT_EQ(other.capture_max, node.capture_max) << c.name << " node " << id;
      }
      EXPECT_EQ(variables(par_tree), want_vars) << c.name;
      EXPECT_EQ(par.result->totalResults, seq.result->totalResults) << c.name;
      EXPECT_EQ(par.result->regexOps, seq.result->regexOps) << c.name;
      EXPECT_EQ(par.result->actionOps, seq.result->actionOps) << c.name;
      EXPECT_EQ(par.result->warnings, seq.result->warnings) << c.name;
      EXPECT_FALSE(par.result->cancelled) << c.name;
    }
  }
}

// The trees above must give rows at every node that runs, or the comparison
// proves little; spot checks that the filters and spilling took effect.
TEST(ParallelRun, FiltersAndSpillingShapeTheChildrensInput) {
  TempDir dir;
  const auto log = dir.write("svc.log", service_log(700));
  std::filesystem::create_directories(dir.path / "spill");
  auto buf = file_model::buffer_manager::BufferManager::open(dir.indexes, "file-1", log);
  ASSERT_TRUE(buf) << buf.error();

  RegexTree tree;
  kCases[4].build(tree, dir.path / "spill");
  auto r = run(tree, *buf, true, 4);
  ASSERT_TRUE(r.result) << r.result.error();
  // q shows only its "cache" rows: its children see nothing else.
  const auto& q_a = tree.node("q_a")->rows();
  EXPECT_TRUE(q_a.empty());
  const auto q_c = tree.node("q_c")->rows();
  ASSERT_FALSE(q_c.empty());
  for (const auto& row : q_c) EXPECT_TRUE(row.displayText.starts_with("CACHE took")) << row.displayText;
  // p's view is sorted by ms descending: its child keeps that order.
  const auto& p_b = tree.node("p_b")->rows();
  ASSERT_GT(p_b.size(), 2u);
  std::vector<std::uint64_t> p_b_lines;  // in p's order, not the file's
  for (const auto& row : p_b) p_b_lines.push_back(row.lineNumber);
  EXPECT_FALSE(std::is_sorted(p_b_lines.begin(), p_b_lines.end()));
  std::vector<int> ms;
  for (const auto& row : tree.node("p_c")->rows()) ms.push_back(std::stoi(row.displayText.substr(row.displayText.rfind(' ') + 1)));
  EXPECT_TRUE(std::is_sorted(ms.rbegin(), ms.rend()));

  RegexTree spilled;
  kCases[5].build(spilled, dir.path / "spill");
  auto s = run(spilled, *buf, true, 4);
  ASSERT_TRUE(s.result) << s.result.error();
  EXPECT_TRUE(spilled.node("p")->spill.has_value());
  EXPECT_TRUE(spilled.node("p_b")->spill.has_value());
  EXPECT_FALSE(spilled.node("small")->spill.has_value());
  EXPECT_GT(*regex_analysis::tables::get_result_count(spilled, "p_a"), 0u);
}
