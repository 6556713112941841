// Storing a table view state: in memory through the tree, and for spilled
// rows the sorted rewrite onto a fresh pair of files; and the highest range
// number with data.
#include <gtest/gtest.h>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "spill_fixture.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/tables/range_max_n.hpp"
#include "regex_analysis/tables/table_view_state.hpp"

namespace m = regex_analysis::model;
namespace fs = std::filesystem;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using spill_test::TempDir;
using tables_test::row;
using tables_test::scoped;
using tables_test::table_node;

namespace {

// A tree whose node_1 is a table over the rows (Name $1, Num $2 decimal),
// spilled to `dir` when it is given.
m::RegexTree tree_with(std::vector<m::ResultLine> rows, const TempDir* dir) {
  // When `dir` is given, the node is spilled before it moves into the tree, so the tree holds the
  // finished handle. The files live in the caller's TempDir, which must outlive any use of the
  // tree's rows.
  m::RegexTree tree;
  auto node = table_node(std::move(rows));
  if (dir) tables_test::spill(node, *dir);
  tree.nodes.put("node_1", std::move(node));
  return tree;
}

// Reads the rows file from start to end without consulting `view_order`, so the names come back in
// the order they are stored on disk.
std::vector<std::string> file_names(const m::RegexNode& node) {
  auto rows = dr::load_fully(node.spill->rows_file);
  EXPECT_TRUE(rows.has_value()) << rows.error();
  std::vector<std::string> out;
  for (const auto& r : *rows) out.push_back(r.captures[1]);
  return out;
}

// Leaves widths and filters empty, which lets the tests tell apart what the call stored from what
// it kept from the earlier state.
m::TableViewState sorted_by(std::string column, bool descending) {
  m::TableViewState s;
  s.sortColumn = std::move(column);
  s.sortDescending = descending;
  return s;
}

// The two equal 9s stand on either side of the 10, so a sort that is not stable would show. The 10
// also separates numeric from text order: compared as text, "10" would come before "9".
std::vector<m::ResultLine> three_rows() { return {row("b", "9"), row("a", "10"), row("c", "9")}; }

}  // namespace

TEST(ApplyTableViewState, InMemoryGoesThroughTheTree) {
  dr::LaunchLocks locks;
  auto tree = tree_with(three_rows(), nullptr);
  EXPECT_EQ(tables::apply_table_view_state(tree, "nope", sorted_by("Num", false), locks).error(), "Node 'nope' not found");
  auto state = sorted_by("Num", true);
  state.columnWidths = {40, 60};
  ASSERT_TRUE(tables::apply_table_view_state(tree, "node_1", state, locks).has_value());
  // The whole state is compared, so the widths passed in must be stored along with the sort.
  EXPECT_EQ(tree.node("node_1")->tableConfig->viewState, state);
  // Sorted by Num descending, "a" with 10 would lead; "b" still being first shows that only the
  // state changed.
  EXPECT_EQ(tree.node("node_1")->rows()[0].captures[1], "b");  // rows are not reordered
  // A state without widths keeps the stored ones.
  ASSERT_TRUE(tables::apply_table_view_state(tree, "node_1", sorted_by("Name", false), locks).has_value());
  EXPECT_EQ(tree.node("node_1")->tableConfig->viewState->columnWidths, (std::vector<double>{40, 60}));
  EXPECT_EQ(tree.node("node_1")->tableConfig->viewState->sortColumn, "Name");

  tree.node("node_1")->resultView = m::NodeResultView::text;
  EXPECT_EQ(tables::apply_table_view_state(tree, "node_1", sorted_by("Num", false), locks).error(),
            "Node is not in table result view");
  // The table view has to be restored first, otherwise the view check would answer again and the
  // missing configuration would not be reached.
  tree.node("node_1")->resultView = m::NodeResultView::table;
  tree.node("node_1")->tableConfig.reset();
  EXPECT_EQ(tables::apply_table_view_state(tree, "node_1", sorted_by("Num", false), locks).error(),
            "Node has no table configuration");
}

TEST(ApplyTableViewState, SpilledSortRewritesToAFreshPair) {
  dr::LaunchLocks locks;
  const struct {
    const char* column;
    bool descending;
    std::vector<std::string> names;  // of the rewritten file, in order
  } cases[] = {
      {"Num", false, {"b", "c", "a"}},   // 9, 9 (stable), 10
      {"Num", true, {"a", "b", "c"}},    // 10, then the equal 9s in stored order
      {"Name", true, {"c", "b", "a"}},
      {"num", false, {"b", "a", "c"}},   // no such header: stored order, still rewritten
  };
  // Each case gets its own directory and tree, since a rewrite replaces the files and the handle.
  for (const auto& c : cases) {
    TempDir dir;
    auto tree = tree_with(three_rows(), &dir);
    m::RegexNode& node = *tree.node("node_1");
    node.tableConfig->viewState = m::TableViewState{};
    node.tableConfig->viewState->columnWidths = {1, 2};
    // The old view order would list c, b, a. It is set so that the checks below can see it
    // cleared, and so that the "num" case, which expects b, a, c, proves the rewrite starts from
    // the stored order and not from this one.
    node.spill->view_order = std::vector<std::uint64_t>{2, 0, 1};
    // A copy, not a reference: the call replaces `node.spill`, and the old paths are still needed
    // afterwards.
    const m::DiskResults old = *node.spill;
    std::vector<m::DiskResults> dropped;
    auto r = tables::apply_table_view_state(tree, "node_1", sorted_by(c.column, c.descending), locks,
                                            [&](const m::DiskResults& h) {
                                              EXPECT_NE(node.spill->rows_file, h.rows_file);  // switched first
                                              dropped.push_back(h);
                                              // The callback deletes the old pair itself, which is
                                              // possible because the node already points at the
                                              // new files. The checks below that the old files are
                                              // gone rest on this removal.
                                              dr::remove_spill_pair(h);
                                            });
    ASSERT_TRUE(r.has_value()) << c.column << ": " << r.error();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], old);
    EXPECT_NE(node.spill->rows_file, old.rows_file);
    EXPECT_NE(node.spill->index_file, old.index_file);
    EXPECT_FALSE(fs::exists(old.rows_file));
    EXPECT_FALSE(fs::exists(old.index_file));
    EXPECT_FALSE(node.spill->view_order.has_value());
    EXPECT_EQ(node.spill->total_rows, 3u);
    EXPECT_EQ(file_names(node), c.names) << c.column;
    // Goes through the new index file, so a stale or mismatched index would fail here. Rows come
    // back in the order asked for: for Num ascending, positions 2 and 0 give "a" and then "b".
    auto page = dr::read_rows(node.spill->rows_file, node.spill->index_file, {2, 0});
    ASSERT_TRUE(page.has_value()) << page.error();
    EXPECT_EQ((*page)[0].captures[1], c.names[2]);
    EXPECT_EQ((*page)[1].captures[1], c.names[0]);
    auto expected = sorted_by(c.column, c.descending);
    expected.columnWidths = {1, 2};  // the stored widths stay
    EXPECT_EQ(node.tableConfig->viewState, expected);
  }
}

TEST(ApplyTableViewState, SpilledPathsThatChangeNoFile) {
  dr::LaunchLocks locks;
  TempDir dir;
  auto tree = tree_with(three_rows(), &dir);
  m::RegexNode& node = *tree.node("node_1");
  const m::DiskResults old = *node.spill;
  bool dropped = false;
  // Shared by all the calls below and checked once at the end: none of them may give up the old
  // pair.
  auto never = [&](const m::DiskResults&) { dropped = true; };

  // Clearing the sort leaves the files and the handle alone.
  m::TableViewState filters;
  filters.columnFilters["Name"] = {"a"};
  ASSERT_TRUE(tables::apply_table_view_state(tree, "node_1", filters, locks, never).has_value());
  EXPECT_EQ(*node.spill, old);
  EXPECT_EQ(node.tableConfig->viewState, filters);

  // A read that fails leaves handle and state; so does a missing configuration.
  const m::TableViewState before = *node.tableConfig->viewState;
  node.spill->rows_file = dir.path() / "gone.jsonl";
  EXPECT_EQ(tables::apply_table_view_state(tree, "node_1", sorted_by("Num", false), locks, never).error(),
            "Cannot open " + (dir.path() / "gone.jsonl").string() + ": No such file or directory (os error 2)");
  // The handle still names the missing file, so the failed call neither replaced nor repaired it.
  EXPECT_EQ(node.spill->rows_file, dir.path() / "gone.jsonl");
  EXPECT_EQ(node.tableConfig->viewState, before);
  // Puts the working handle back, so that the next step gets past reading and fails only at
  // writing.
  node.spill = old;

  // A write that fails (the fresh name is taken by a folder) changes nothing.
  const auto [fresh_rows, fresh_index] = dr::fresh_pair_for(old.rows_file);
  // Predicts the rows file the next call will pick. The name ends in a dash and a number, and each
  // fresh pair takes the next number: after a name ending in "-7.jsonl" comes "-8.jsonl". No other
  // fresh pair may be requested before the call below.
  const std::string name = fresh_rows.filename().string();
  const auto dash = name.rfind('-');
  const fs::path next = dir.path() / (name.substr(0, dash + 1) + std::to_string(std::stoull(name.substr(dash + 1)) + 1) + ".jsonl");
  // The folder sits at the temporary name beside the predicted file, so creating that file fails.
  fs::create_directory(dr::tmp_sibling(next));
  auto failed = tables::apply_table_view_state(tree, "node_1", sorted_by("Num", false), locks, never);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Cannot create ")) << failed.error();
  EXPECT_EQ(*node.spill, old);
  EXPECT_EQ(node.tableConfig->viewState, before);
  // The original rows are still readable and in their stored order after the failed write.
  EXPECT_EQ(file_names(node), (std::vector<std::string>{"b", "a", "c"}));

  // On a spilled node the message for a missing configuration ends in "config", while the
  // in-memory path says "configuration".
  node.tableConfig.reset();
  EXPECT_EQ(tables::apply_table_view_state(tree, "node_1", sorted_by("Num", false), locks, never).error(),
            "Node has no table config");
  EXPECT_FALSE(dropped);
}

TEST(RangeColumnMaxN, ClimbsConsecutiveNumbersInRowOrder) {
  using Rows = std::vector<m::ResultLine>;
  // Number 3 is missing, so the climb ends at 2 although ev4 has data.
  const Rows one_two_four = {scoped({{"ev1_t", "x"}, {"ev2_t", "x"}, {"ev4_t", "x"}})};
  // The first row climbs to 2; the second then supplies 3 and 4, so the answer is 4.
  const Rows then_three = {one_two_four[0], scoped({{"ev3_t", "x"}, {"ev4_t", "x"}})};
  // The rows are passed over once. At the first row the climb still needs 1, so ev3 is ignored;
  // the second row reaches 2, and the first is not looked at again.
  const Rows three_first = {scoped({{"ev3_t", "x"}}), scoped({{"ev1_t", "x"}, {"ev2_t", "x"}})};
  const Rows by_second_suffix = {scoped({{"ev1_t", ""}, {"ev2_n", "y"}})};  // empty values count
  Rows wide;
  {
    m::ResultLine r;
    // The numbers run without a gap past 10000 and the case states a maximum of 50000, so only the
    // function's own limit can stop the climb.
    for (int n = 1; n <= 10050; ++n) r.scopedCaptures["ev" + std::to_string(n) + "_t"] = "x";
    wide.push_back(r);
  }
  const struct {
    const char* what;
    const Rows& rows;
    std::vector<std::string> suffixes;
    std::uint64_t max_stated;
    std::uint64_t expected;
  } cases[] = {
      {"gap stops the climb", one_two_four, {"_t"}, 50, 2},
      {"a later row continues it", then_three, {"_t"}, 50, 4},
      {"order matters", three_first, {"_t"}, 50, 2},
      {"suffixes in turn, empty value", by_second_suffix, {"_t", "_n"}, 50, 2},
      {"max stated 0", one_two_four, {"_t"}, 0, 0},
      {"stated cap", then_three, {"_t"}, 3, 3},
      {"no suffixes", one_two_four, {}, 50, 0},
      {"never past 10000", wide, {"_t"}, 50000, 10000},
  };
  for (const auto& c : cases) {
    auto node = table_node(c.rows);
    auto r = tables::find_range_column_max_n(node, "ev", c.suffixes, c.max_stated);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.what;
  }
  // Rows with no matching capture give 0, not an error.
  EXPECT_EQ(*tables::find_range_column_max_n(table_node({row("a", "1")}), "ev", {"_t"}, 9), 0u);

  TempDir dir;
  auto tree = tree_with(then_three, &dir);
  const m::RegexNode& spilled = *tree.node("node_1");
  // The same rows read from disk must give the same answer as in memory.
  EXPECT_EQ(*tables::find_range_column_max_n(spilled, "ev", {"_t"}, 50), 4u);
  // Works on a copy, so the node in the tree keeps its valid path.
  auto gone = spilled;
  gone.spill->rows_file = dir.path() / "gone.jsonl";
  // An unreadable file is reported as an error and not passed off as 0, which would mean that no
  // number has data.
  EXPECT_EQ(tables::find_range_column_max_n(gone, "ev", {"_t"}, 50).error(),
            "Cannot open " + (dir.path() / "gone.jsonl").string() + ": No such file or directory (os error 2)");
}
