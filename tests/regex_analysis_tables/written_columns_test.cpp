// The columns recorded while a spill pair is written, against the columns
// read back from the records of the same rows: every plain group's codes,
// texts and order, the distinct values, on hostile rows (scoped captures,
// missing and empty groups, non-ASCII texts, more texts than are coded or
// recorded, groups that appear only in late pages), handed over as rows, as
// stored rows and beside records the observer never saw; and a rows file
// changed after the write answers from its records.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/spilled_columns.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view_state.hpp"
#include "regex_analysis/tables/written_columns.hpp"

namespace m = regex_analysis::model;
namespace fs = std::filesystem;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using spill_test::TempDir;

namespace {

// Rows whose groups grow from two to six after the first third, with
// scoped captures (names that "$k" finds and names it does not), groups
// left empty or missing, non-ASCII and escaped texts, and a group of as
// many texts as rows.
std::vector<m::ResultLine> hostile_rows(std::size_t n) {
  const char* words[] = {"GET", "", "日本", "a\"b", "tab\there", "é", " ", "x"};
  std::vector<m::ResultLine> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& r = rows[i];
    r.lineNumber = i;
    r.displayText = i % 11 == 0 ? "" : "row " + std::to_string(i % 97);
    const std::size_t groups = i < n / 3 ? 2 : 6;
    r.captures.assign(groups, "");
    r.captures[0] = i % 5 == 0 ? "zero" : "";  // never read for "$0"
    r.captures[1] = words[i % 8];
    if (groups > 2) {
      r.captures[2] = "u" + std::to_string(i);  // a text per row
      r.captures[3] = words[(i / 3) % 8];
      r.captures[5] = i % 4 == 0 ? "" : std::to_string(i % 13);
    }
    if (i % 17 == 0) r.scopedCaptures["1"] = "scoped one";
    if (i % 19 == 0) r.scopedCaptures["01"] = "not one";
    if (i % 23 == 0) r.scopedCaptures["x"] = "named";
    if (i % 29 == 0) r.scopedCaptures["0"] = "scoped zero";
    if (i % 31 == 0) r.scopedCaptures["9"] = i % 2 ? "" : "nine";  // past every group
  }
  return rows;
}

enum class Handed { rows, stored, with_records };

// Writes `rows` to a pair in `dir`, with the column observer or without,
// and points `into` at it, holding what the observer recorded (a copy of a
// handle starts without it).
void spill(std::optional<m::DiskResults>& into, const std::vector<m::ResultLine>& rows, const TempDir& dir,
           bool observed, Handed how) {
  dr::LaunchLocks locks;
  auto w = dr::SpillWriter::create(dir.path() / "tv_n.jsonl", dir.path() / "tv_n.jsonl.idx", locks,
                                   observed ? tables::column_tap(dir.path()) : nullptr);
  EXPECT_TRUE(w.has_value()) << w.error();
  std::size_t i = 0;
  if (how == Handed::with_records && !rows.empty()) {
    // The first rows come as records already made.
    std::string text;
    std::vector<std::uint64_t> sizes;
    for (; i < rows.size() / 4; ++i) {
      const std::size_t before = text.size();
      EXPECT_TRUE(m::write_result_line(text, rows[i]).has_value());
      text.push_back('\n');
      sizes.push_back(text.size() - before);
    }
    EXPECT_TRUE(w->append_records(std::move(text), std::move(sizes)).has_value());
  }
  if (how == Handed::stored) {
    // Pages of a few rows each, so that groups first met late start in a
    // page of their own.
    for (; i < rows.size();) {
      m::NodeRows part;
      for (std::size_t k = 0; k < 37 && i < rows.size(); ++k) part.append(rows[i++]);
      EXPECT_TRUE(w->append_stored(std::move(part)).has_value());
    }
  }
  for (; i < rows.size(); ++i) EXPECT_TRUE(w->append(rows[i]).has_value());
  auto done = w->finish();
  ASSERT_TRUE(done.has_value()) << done.error();
  into = done->handle;
  tables::hold_written_columns(*into, done->tapped);
}

void expect_same(const tables::TextColumn& got, const tables::TextColumn& want, const std::string& what) {
  EXPECT_EQ(got.rows, want.rows) << what;
  EXPECT_EQ(got.coded, want.coded) << what;
  EXPECT_EQ(got.texts, want.texts) << what;
  EXPECT_EQ(got.by_text, want.by_text) << what;
  EXPECT_TRUE(got.codes == want.codes) << what;
}

const char* kRefs[] = {"$0", "$1", "1", " $$1 ", "$2", "$3", "$4", "$5", "$6", "$9", "$63", "$64",
                       "$01", "$+1", "$x", "$", "[1,3]", "$1.x"};

struct SmallParts : tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(64) {}
};

}  // namespace

TEST(WrittenColumns, RecordedColumnsAreTheColumnsReadFromTheRecords) {
  SmallParts parts;
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{700}, std::size_t{5000}}) {
    const auto rows = hostile_rows(n);
    for (const Handed how : {Handed::rows, Handed::stored, Handed::with_records}) {
      TempDir plain_dir, observed_dir;
      std::optional<m::DiskResults> plain, observed;
      spill(plain, rows, plain_dir, false, how);
      spill(observed, rows, observed_dir, true, how);
      // Only a pair made from rows alone has its columns recorded.
      const bool records = how == Handed::with_records && n >= 4;
      ASSERT_EQ(tables::held_written_columns(*observed) != nullptr, !records) << n;
      EXPECT_EQ(dr::records_sound(*observed), !records) << n;
      for (const char* ref : kRefs) {
        const std::string what = std::string(ref) + " of " + std::to_string(n) + " rows, handed " +
                                 std::to_string(static_cast<int>(how));
        auto want = tables::spilled_text_column(*plain, ref);
        auto got = tables::spilled_text_column(*observed, ref);
        ASSERT_TRUE(want && *want) << what;
        ASSERT_TRUE(got && *got) << what;
        expect_same(**got, **want, what);
        auto again = tables::held_spilled_text_column(*observed, ref);
        ASSERT_TRUE(again) << what;
        expect_same(*again, **want, what);
      }
    }
  }
}

TEST(WrittenColumns, OnlyPlainGroupsAnswerFromTheRecordedColumns) {
  const auto rows = hostile_rows(300);
  TempDir dir;
  std::optional<m::DiskResults> observed;
  spill(observed, rows, dir, true, Handed::rows);
  for (const char* ref : {"$1", "2", " $$3 ", "$0", "$63"})
    EXPECT_TRUE(tables::held_spilled_text_column(*observed, ref)) << ref;
  // Other references are read from the records on first use.
  for (const char* ref : {"$01", "$+1", "$x", "$", "[1,3]", "$1.x", "$64"})
    EXPECT_FALSE(tables::held_spilled_text_column(*observed, ref)) << ref;
}

TEST(WrittenColumns, ColumnsOfManyTextsAnswerAsTheBuilderDoes) {
  SmallParts parts;
  // Past the coded limit, and past what is recorded, with a column of few
  // texts beside them; one group is empty but for its last row.
  const std::size_t n = tables::kMaxWrittenTexts + 500;
  std::vector<m::ResultLine> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].displayText = "d";
    rows[i].captures = {"", std::to_string(i % (tables::kMaxCodedTexts + 7)), std::to_string(i), i % 2 ? "a" : "b"};
  }
  rows.back().captures.push_back("late");
  TempDir plain_dir, observed_dir;
  std::optional<m::DiskResults> plain, observed;
  spill(plain, rows, plain_dir, false, Handed::rows);
  spill(observed, rows, observed_dir, true, Handed::rows);
  const auto written = tables::held_written_columns(*observed);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->columns.size(), 5u);
  EXPECT_FALSE(written->columns[1].given_up);
  EXPECT_TRUE(written->columns[2].given_up);
  for (const char* ref : {"$1", "$2", "$3", "$4"}) {
    auto want = tables::spilled_text_column(*plain, ref);
    auto got = tables::held_spilled_text_column(*observed, ref);
    ASSERT_TRUE(want && *want && got) << ref;
    expect_same(*got, **want, ref);
  }
}

TEST(WrittenColumns, DistinctValuesMatchTheRowsInMemory) {
  const auto rows = hostile_rows(6000);
  auto node = m::RegexNode::make("node_1", "root");
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  for (const char* ref : {"$1", "$2", "$3", "$5", "$0", "$7"}) table.columns.push_back({ref, ref, std::nullopt});
  node.tableConfig = table;
  auto in_memory = node;
  in_memory.set_rows(rows);
  TempDir dir;
  spill(node.spill, rows, dir, true, Handed::stored);
  ASSERT_TRUE(tables::held_written_columns(*node.spill));
  for (const auto& col : table.columns) {
    auto want = tables::table_column_distinct_for_filter_ui(in_memory, col.header);
    auto got = tables::table_column_distinct_for_filter_ui(node, col.header);
    ASSERT_TRUE(want && got) << col.header;
    EXPECT_EQ(got->values, want->values) << col.header;
  }
}

TEST(WrittenColumns, AChangedRowsFileIsReadFromItsRecords) {
  const auto rows = hostile_rows(400);
  TempDir dir;
  std::optional<m::DiskResults> spilled;
  spill(spilled, rows, dir, true, Handed::rows);
  const m::DiskResults& observed = *spilled;
  ASSERT_TRUE(tables::held_written_columns(observed));
  // The file gets other cells of the same length: a "GET" becomes "PUT".
  std::ifstream in(observed.rows_file, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  in.close();
  std::string text = b.str();
  for (std::size_t at = 0; (at = text.find("\"GET\"", at)) != std::string::npos; at += 5) text.replace(at + 1, 3, "PUT");
  const std::string tmp = observed.rows_file.string() + ".new";
  std::ofstream(tmp, std::ios::binary) << text;
  fs::rename(tmp, observed.rows_file);
  EXPECT_FALSE(tables::held_written_columns(observed));
  EXPECT_FALSE(tables::held_spilled_text_column(observed, "$1"));
  auto got = tables::spilled_text_column(observed, "$1");
  ASSERT_TRUE(got && *got);
  EXPECT_FALSE((*got)->code_of("GET").has_value());
  EXPECT_TRUE((*got)->code_of("PUT").has_value());
}

TEST(WrittenColumns, ReorderedColumnsAreTheColumnsOfTheRowsInTheNewOrder) {
  SmallParts parts;
  const auto rows = hostile_rows(3000);
  TempDir observed_dir, plain_dir;
  std::optional<m::DiskResults> observed, plain;
  spill(observed, rows, observed_dir, true, Handed::rows);
  const auto written = tables::held_written_columns(*observed);
  ASSERT_TRUE(written);
  std::vector<std::uint64_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7919) % rows.size();  // 7919 is prime
  std::vector<m::ResultLine> sorted;
  for (const auto at : order) sorted.push_back(rows[at]);
  spill(plain, sorted, plain_dir, false, Handed::rows);
  const auto moved = tables::reordered_columns(*written, order, plain_dir.path());
  ASSERT_TRUE(moved);
  std::optional<m::DiskResults> rewritten = *plain;  // the same files, nothing held yet
  tables::hold_written_columns(*rewritten, moved);
  for (const char* ref : kRefs) {
    auto want = tables::spilled_text_column(*plain, ref);
    auto got = tables::spilled_text_column(*rewritten, ref);
    ASSERT_TRUE(want && *want && got && *got) << ref;
    expect_same(**got, **want, ref);
  }
  for (const char* ref : {"$1", "$2", "$3"}) EXPECT_TRUE(tables::held_spilled_text_column(*rewritten, ref)) << ref;
  // An order of another length, or past the rows, makes nothing.
  EXPECT_FALSE(tables::reordered_columns(*written, std::span(order).first(10), plain_dir.path()));
  order[5] = rows.size();
  EXPECT_FALSE(tables::reordered_columns(*written, order, plain_dir.path()));
}

TEST(WrittenColumns, CodesThatCannotBeKeptLeaveTheColumnsToTheRecords) {
  const auto rows = hostile_rows(300);
  TempDir dir, plain_dir;
  dr::LaunchLocks locks;
  auto w = dr::SpillWriter::create(dir.path() / "tv_n.jsonl", dir.path() / "tv_n.jsonl.idx", locks,
                                   tables::column_tap(dir.path() / "no such folder"));
  ASSERT_TRUE(w.has_value()) << w.error();
  for (const auto& r : rows) ASSERT_TRUE(w->append(r).has_value());
  auto done = w->finish();
  ASSERT_TRUE(done.has_value()) << done.error();
  std::optional<m::DiskResults> observed = done->handle, plain;
  tables::hold_written_columns(*observed, done->tapped);
  spill(plain, rows, plain_dir, false, Handed::rows);
  for (const char* ref : {"$0", "$1", "$3"}) {
    EXPECT_FALSE(tables::held_spilled_text_column(*observed, ref)) << ref;
    auto want = tables::spilled_text_column(*plain, ref);
    auto got = tables::spilled_text_column(*observed, ref);
    ASSERT_TRUE(want && *want && got && *got) << ref;
    expect_same(**got, **want, ref);
  }
}

// A table sort rewrites the pair in the sorted order; the columns recorded
// for the old pair follow their rows, so that they still answer as the
// records of the new pair do, without reading them.
TEST(WrittenColumns, ASpilledSortKeepsTheColumnsOfItsRowsInTheNewOrder) {
  SmallParts parts;
  const auto rows = hostile_rows(3000);
  TempDir dir;
  std::optional<m::DiskResults> observed;
  spill(observed, rows, dir, true, Handed::rows);
  auto node = m::RegexNode::make("node_1", "root");
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"A", "$1", std::nullopt}, {"B", "$2", m::ColumnSortType::decimal}};
  node.tableConfig = table;
  node.spill = *observed;
  m::RegexTree tree;
  tree.nodes.put("node_1", std::move(node));
  m::DiskResults& live = *tree.node("node_1")->spill;
  live.derived.share_from(observed->derived);
  ASSERT_TRUE(tables::held_written_columns(live));

  dr::LaunchLocks locks;
  for (const bool descending : {false, true}) {
    m::TableViewState state;
    state.sortColumn = "B";
    state.sortDescending = descending;
    auto done = tables::apply_table_view_state(tree, "node_1", state, locks, dr::remove_spill_pair);
    ASSERT_TRUE(done) << done.error();
    const m::DiskResults& sorted = *tree.node("node_1")->spill;
    ASSERT_TRUE(tables::held_written_columns(sorted)) << descending;
    // The same files under a handle that holds nothing: read from records.
    const m::DiskResults plain{sorted.rows_file, sorted.index_file, sorted.view_order, sorted.total_rows};
    for (const char* ref : kRefs) {
      const std::string what = std::string(ref) + (descending ? " descending" : " ascending");
      auto want = tables::spilled_text_column(plain, ref);
      auto got = tables::spilled_text_column(sorted, ref);
      ASSERT_TRUE(want && *want && got && *got) << what;
      expect_same(**got, **want, what);
    }
  }
}

// Every column of a pair shares one unnamed codes file, so that a tree of
// many spilled nodes of many groups holds a descriptor a node, not one a
// group; and a group first met late costs no codes for the rows before it.
TEST(WrittenColumns, APairsColumnsShareOneCodesFile) {
  const auto open_files = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  const auto rows = hostile_rows(3000);
  TempDir dir_a, dir_b, dir_c;
  std::optional<m::DiskResults> a, b, c;
  const auto before = open_files();
  spill(a, rows, dir_a, true, Handed::rows);
  spill(b, rows, dir_b, true, Handed::stored);
  spill(c, rows, dir_c, true, Handed::rows);
  const auto written = tables::held_written_columns(*a);
  ASSERT_TRUE(written);
  ASSERT_GE(written->columns.size(), 5u);
  EXPECT_LE(open_files(), before + 3);
  // A group first met after a few pages starts with one run of empty
  // cells, written nowhere.
  std::vector<m::ResultLine> growing(400);
  for (std::size_t i = 0; i < growing.size(); ++i) {
    growing[i].displayText = "row " + std::to_string(i);
    growing[i].captures = {"", "a"};
    if (i >= 100) growing[i].captures.push_back(std::to_string(i % 7));
  }
  TempDir dir_d;
  std::optional<m::DiskResults> d;
  spill(d, growing, dir_d, true, Handed::stored);
  const auto late_written = tables::held_written_columns(*d);
  ASSERT_TRUE(late_written && late_written->columns.size() == 3);
  const auto& late = late_written->columns[2].extents;
  ASSERT_FALSE(late.empty());
  EXPECT_TRUE(late.front().constant);
  EXPECT_GE(late.front().rows, 74u);
  auto column = tables::spilled_text_column(*d, "$2");
  ASSERT_TRUE(column && *column);
  EXPECT_EQ((*column)->texts.at((*column)->codes.at(0)), "");
  EXPECT_EQ((*column)->texts.at((*column)->codes.at(399)), std::to_string(399 % 7));
  for (const auto& handle : {&*a, &*b, &*c})
    for (const char* ref : {"$1", "$5"}) EXPECT_TRUE(tables::held_spilled_text_column(*handle, ref)) << ref;
}
