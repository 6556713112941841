// Table operations on spilled rows over columns read from the spill pair
// on all cores: the sorted rewrite compared byte for byte with loading and
// sorting every row, the distinct values with the same rows in memory, on
// tables of hostile cells; and the store's error, or the old road's answer,
// where the files are missing, truncated, broken or laid out otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "../regex_analysis_spill/temp_dir.hpp"
#include "node_fixture.hpp"
#include "regex_analysis/spill/record_parts.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "regex_analysis/spill/spill_writer.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"
#include "regex_analysis/tables/table_view_state.hpp"

namespace m = regex_analysis::model;
namespace fs = std::filesystem;
namespace tables = regex_analysis::tables;
namespace dr = regex_analysis::spill;
using spill_test::TempDir;
using Type = m::ColumnSortType;

namespace {

const std::vector<std::vector<std::string>> kCellSets = {
    // integers, signs, white space, no number, NaN and infinities, empty
    {"0", "-0", "+5", " 5 ", "5", "-3", "9223372036854775807", "-9223372036854775808", "9007199254740993", "", " ",
     "abc", "\xc3\x84", "NaN", "inf", "12abc", "-"},
    // floats beside integers, ties of equal values written otherwise
    {"0", "-0.0", "0.0", "1.5", "-1e300", "1e400", "nan", "-inf", "Infinity", "5", "5.0", "9007199254740992",
     "-9007199254740992", "2.5e-310", "", "x", "1e5", "-2", "1E5", ".5", "5."},
    // integers past 64 bits, and past 2^53 beside floats: whole-row road
    {"99999999999999999999", "1", "2.5", "x", "-1", ""},
    {"9007199254740993", "9007199254740992.0", "9007199254740992", "1", "y"},
    // radix cells
    {"0x1F", "-0x1f", "&hFF", "1_0", "0x", "_1", "ff", "0b101", "-0b1", "&b11", "1_1", "2", "", "b", "- 0x10", "+1"},
    // texts needing escapes in the record
    {"a\"b", "tab\there", "line\u2028sep", "\\", "\x01", "é", "日本", "", "a"},
};

std::vector<m::ResultLine> rows_of(const std::vector<std::string>& cells, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<m::ResultLine> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].lineNumber = i;
    rows[i].displayText = "row " + std::to_string(i);
    rows[i].captures = {"", cells[rng() % cells.size()], "r" + std::to_string(i % 7)};
  }
  return rows;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A spilled table node (V: $1 of `type`, W: $2) over the pair in `dir`.
m::RegexTree spilled_tree(const std::vector<m::ResultLine>& rows, const TempDir& dir, Type type) {
  dr::LaunchLocks locks;
  auto w = dr::write_results(rows, dir.path() / "tv_n.jsonl", dir.path() / "tv_n.jsonl.idx", locks);
  EXPECT_TRUE(w.has_value()) << w.error();
  auto node = m::RegexNode::make("node_1", "root");
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.columns = {{"V", "$1", type}, {"W", "$2", std::nullopt}};
  node.tableConfig = table;
  node.spill = w->handle;
  m::RegexTree tree;
  tree.nodes.put("node_1", std::move(node));
  return tree;
}

// What the sort of spilled rows wrote before it read columns: every row
// loaded, sorted by its cells, written again; the new rows file's bytes, or
// the error.
std::string loaded_and_sorted(const m::DiskResults& spill, const m::TableColumnSpec& column, bool descending,
                              const fs::path& out) {
  auto rows = dr::load_fully(spill.rows_file);
  if (!rows) return "error: " + rows.error();
  std::vector<std::uint64_t> order(rows->size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  tables::sort_indices_by_column(order, *rows, column, descending);
  std::vector<m::ResultLine> sorted;
  for (auto at : order) sorted.push_back((*rows)[at]);
  dr::LaunchLocks locks;
  auto w = dr::write_results(sorted, out, fs::path(out.string() + ".idx"), locks);
  if (!w) return "error: " + w.error();
  return bytes_of(out) + "|" + bytes_of(fs::path(out.string() + ".idx"));
}

// The sort through the table view state: the new pair's bytes, or the error.
std::string sorted_now(m::RegexTree& tree, const char* header, bool descending) {
  m::TableViewState state;
  state.sortColumn = header;
  state.sortDescending = descending;
  dr::LaunchLocks locks;
  auto r = tables::apply_table_view_state(tree, "node_1", state, locks, dr::remove_spill_pair);
  if (!r) return "error: " + r.error();
  const auto& spill = *tree.node("node_1")->spill;
  return bytes_of(spill.rows_file) + "|" + bytes_of(spill.index_file);
}

// Cuts small inputs into parts for several threads while it lives.
struct SmallParts : tables::ScopedMinRangeRows {
  SmallParts() : ScopedMinRangeRows(64) {}
};

}  // namespace

TEST(SpilledColumns, SortWritesWhatLoadingEveryRowWrote) {
  SmallParts parts;
  const Type types[] = {Type::string, Type::decimal, Type::float_, Type::scientific, Type::hex, Type::binary};
  unsigned seed = 7;
  for (const auto& cells : kCellSets)
    for (Type type : types)
      for (bool descending : {false, true}) {
        const auto rows = rows_of(cells, 1500, seed++);
        TempDir dir, ref;
        auto tree = spilled_tree(rows, dir, type);
        const m::DiskResults before = *tree.node("node_1")->spill;
        const std::string expected =
            loaded_and_sorted(before, tree.node("node_1")->tableConfig->columns[0], descending, ref.path() / "ref");
        EXPECT_EQ(sorted_now(tree, "V", descending), expected)
            << "type " << static_cast<int>(type) << (descending ? " descending" : "") << ", cells from " << cells[0];
        EXPECT_FALSE(fs::exists(before.rows_file));
      }
}

TEST(SpilledColumns, RecordsWrittenOtherwiseAreMadeAgain) {
  SmallParts parts;
  // Records another writer laid out: spaces, keys in another order, escapes
  // that our writer does not use, a carriage return; the sort writes them
  // as loading and writing them again did.
  auto record = [](std::string display, std::string number) {
    m::ResultLine r;
    r.displayText = std::move(display);
    r.captures = {"", std::move(number)};
    std::string out;
    EXPECT_TRUE(m::write_result_line(out, r).has_value());
    return out;
  };
  std::string escaped = record("a", "10");
  escaped.replace(escaped.find("\"a\""), 3, "\"\\u0061\"");
  const std::vector<std::string> records = {
      "{ " + record("c", "30").substr(1, std::string::npos) + " ",
      escaped,
      record("b", "20") + "\r",
  };
  std::string text, index;
  for (const auto& r : records) {
    const std::uint64_t at = text.size();
    for (int b = 0; b < 8; ++b) index.push_back(static_cast<char>(at >> (8 * b)));
    text += r + "\n";
  }
  TempDir dir, ref;
  auto tree = spilled_tree({}, dir, Type::decimal);
  m::DiskResults& spill = *tree.node("node_1")->spill;
  write_bytes(spill.rows_file, text);
  write_bytes(spill.index_file, index);
  spill.total_rows = records.size();
  const std::string expected =
      loaded_and_sorted(spill, tree.node("node_1")->tableConfig->columns[0], false, ref.path() / "ref");
  ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
  EXPECT_EQ(sorted_now(tree, "V", false), expected);
}

TEST(SpilledColumns, OneRecordWrittenOtherwiseAmongWrittenOnesIsMadeAgain) {
  SmallParts parts;
  // A pair of the writer's records but one, read without fault before (so
  // noted sound): that one is still written as the writer writes it, not
  // copied, wherever it lies.
  const auto rows = rows_of(kCellSets[0], 1500, 3);
  for (const std::uint64_t odd : {std::uint64_t{0}, std::uint64_t{777}, std::uint64_t{1499}})
    for (const std::string_view form : {"spaced", "escaped", "carriage return"}) {
      TempDir dir, ref;
      auto tree = spilled_tree(rows, dir, Type::decimal);
      m::DiskResults& spill = *tree.node("node_1")->spill;
      std::string text, index;
      for (std::uint64_t i = 0; i < rows.size(); ++i) {
        std::string record = *m::result_line_to_json(rows[i]);
        if (i == odd) {
          if (form == "spaced") record.insert(record.find("\"captures\""), " ");
          if (form == "escaped") record.replace(record.find("\"row "), 2, "\"\\u0072");
          if (form == "carriage return") record += "\r";
        }
        for (int b = 0; b < 8; ++b) index.push_back(static_cast<char>(text.size() >> (8 * b)));
        text += record + "\n";
      }
      write_bytes(spill.rows_file, text);
      write_bytes(spill.index_file, index);
      ASSERT_TRUE(dr::for_each_record_in_parts(spill, dr::record_parts(rows.size(), 64),
                                               [](std::size_t, std::uint64_t, std::string_view, m::ResultLine&&) {})
                      .value_or(false));
      ASSERT_TRUE(dr::records_sound(spill));
      const std::string expected =
          loaded_and_sorted(spill, tree.node("node_1")->tableConfig->columns[0], true, ref.path() / "ref");
      ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
      EXPECT_EQ(sorted_now(tree, "V", true), expected) << form << " record at " << odd;
    }
}

TEST(SpilledColumns, SortsThatKeepTheFileOrderWriteWhatLoadingEveryRowWrote) {
  SmallParts parts;
  // Cells in file order with ties and a stretch out of order: the sorted
  // order has long runs of records that follow each other in the file (and
  // none when descending); copied, or made again when one record is written
  // otherwise, with and without the line feed that ends the file.
  std::vector<m::ResultLine> rows(5000);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].lineNumber = i;
    rows[i].displayText = "row " + std::to_string(i);
    const std::size_t v = i >= 2000 && i < 2100 ? 4100 - i : i / 3;
    rows[i].captures = {"", std::to_string(v)};
  }
  for (bool descending : {false, true})
    for (bool other_form : {false, true})
      for (bool final_line_feed : {true, false}) {
        TempDir dir, ref;
        auto tree = spilled_tree(rows, dir, Type::decimal);
        m::DiskResults& spill = *tree.node("node_1")->spill;
        std::string text = bytes_of(spill.rows_file);
        if (other_form) text.insert(text.find("\"captures\"", text.size() / 2), " ");
        if (!final_line_feed) text.pop_back();
        if (other_form || !final_line_feed) {
          std::string index;
          for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
            for (int b = 0; b < 8; ++b) index.push_back(static_cast<char>(at >> (8 * b)));
            if (text.find('\n', at) == std::string::npos) break;
          }
          write_bytes(spill.rows_file, text);
          write_bytes(spill.index_file, index);
        }
        const std::string expected =
            loaded_and_sorted(spill, tree.node("node_1")->tableConfig->columns[0], descending, ref.path() / "ref");
        ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
        EXPECT_EQ(sorted_now(tree, "V", descending), expected)
            << (descending ? "descending" : "ascending") << (other_form ? ", one record written otherwise" : "")
            << (final_line_feed ? "" : ", no final line feed");
      }
}

TEST(SpilledColumns, BrokenFilesAnswerAsLoadingEveryRowDid) {
  SmallParts parts;
  const auto rows = rows_of(kCellSets[1], 600, 3);
  const struct {
    const char* name;
    std::function<void(m::DiskResults&)> damage;
  } cases[] = {
      {"rows file missing", [](m::DiskResults& s) { fs::remove(s.rows_file); }},
      {"index missing", [](m::DiskResults& s) { fs::remove(s.index_file); }},
      {"index short", [](m::DiskResults& s) { fs::resize_file(s.index_file, fs::file_size(s.index_file) - 8); }},
      {"rows file cut inside a record",
       [](m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) * 2 / 3); }},
      {"rows file cut at the last line feed",
       [](m::DiskResults& s) { fs::resize_file(s.rows_file, fs::file_size(s.rows_file) - 1); }},
      {"broken record in the middle",
       [](m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b[b.find("row 400")] = '"';
         write_bytes(s.rows_file, b);
       }},
      {"bytes that are not UTF-8",
       [](m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b[b.find("row 500") + 1] = '\xff';
         write_bytes(s.rows_file, b);
       }},
      {"a blank line between records",
       [](m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b.insert(b.find("\n") + 1, "  \n");
         write_bytes(s.rows_file, b);
       }},
      {"more records than the handle counts",
       [](m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         write_bytes(s.rows_file, b + b.substr(0, b.find('\n') + 1));
       }},
  };
  for (const auto& c : cases) {
    TempDir dir, ref;
    auto tree = spilled_tree(rows, dir, Type::decimal);
    m::DiskResults& spill = *tree.node("node_1")->spill;
    c.damage(spill);
    const std::string expected =
        loaded_and_sorted(spill, tree.node("node_1")->tableConfig->columns[0], true, ref.path() / "ref");
    const auto distinct_expected = [&]() -> std::string {
      auto all = dr::load_fully(spill.rows_file);
      if (!all) return "error: " + all.error();
      return "ok";
    }();
    auto distinct = tables::table_column_distinct_for_filter_ui(*tree.node("node_1"), "W");
    EXPECT_EQ(distinct ? std::string("ok") : "error: " + distinct.error(), distinct_expected) << c.name;
    EXPECT_EQ(sorted_now(tree, "V", true), expected) << c.name;
  }
}

TEST(SpilledColumns, DistinctValuesMatchTheRowsInMemory) {
  SmallParts parts;
  // Few texts over many rows (read from codes), the eleventh text only in
  // the last row, and a column of a text per row.
  auto few = rows_of(kCellSets[0], 9000, 11);
  auto late = rows_of({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, 9000, 12);
  late.back().captures[1] = "0";
  std::vector<m::ResultLine> unique(70000);
  for (std::size_t i = 0; i < unique.size(); ++i) {
    unique[i].displayText = "u";
    unique[i].captures = {"", "x" + std::to_string(unique.size() - i), ""};
  }
  for (const auto* rows : {&few, &late, &unique}) {
    TempDir dir;
    auto tree = spilled_tree(*rows, dir, Type::string);
    auto memory = tables_test::table_node(*rows);
    for (int round = 0; round < 2; ++round) {  // the second reads the kept codes
      auto spilled = tables::table_column_distinct_for_filter_ui(*tree.node("node_1"), "V");
      auto held = tables::table_column_distinct_for_filter_ui(memory, "Name");
      ASSERT_TRUE(spilled.has_value()) << spilled.error();
      ASSERT_TRUE(held.has_value()) << held.error();
      EXPECT_EQ(*spilled, *held);
    }
  }
}

TEST(SpilledColumns, KeptCodesFollowTheRowsFile) {
  SmallParts parts;
  TempDir dir;
  auto tree = spilled_tree(rows_of({"a", "b"}, 5000, 1), dir, Type::string);
  m::RegexNode& node = *tree.node("node_1");
  auto first = tables::table_column_distinct_for_filter_ui(node, "V");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->values, (std::vector<std::string>{"a", "b"}));
  // The same names written again with other rows, under the same handle.
  dr::LaunchLocks locks;
  auto again = dr::write_results(rows_of({"a", "b", "c"}, 6000, 2), node.spill->rows_file, node.spill->index_file, locks);
  ASSERT_TRUE(again.has_value());
  node.spill->total_rows = again->handle.total_rows;
  auto second = tables::table_column_distinct_for_filter_ui(node, "V");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->values, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SpilledColumns, TextSearchesMatchTheRowsInMemory) {
  SmallParts parts;
  auto rows = rows_of({"Äb", "äB", "ab", "", "ΣΑΣ", "x\ty", "İ"}, 900, 4);
  TempDir dir;
  auto tree = spilled_tree(rows, dir, Type::string);
  m::RegexNode& spilled = *tree.node("node_1");
  auto memory = tables_test::table_node(rows);
  memory.tableConfig->columns = spilled.tableConfig->columns;
  for (const char* query : {"äb", "ÄB", "r3", "σας", "\t", "i̇", "zz"})
    for (bool fold : {false, true}) {
      auto table_spilled = tables::table_view_text_search_row_indices(spilled, query, fold);
      auto table_held = tables::table_view_text_search_row_indices(memory, query, fold);
      ASSERT_TRUE(table_spilled.has_value()) << table_spilled.error();
      EXPECT_EQ(*table_spilled, *table_held) << query << (fold ? " folded" : "");
    }
  spilled.resultView = m::NodeResultView::text;
  memory.resultView = m::NodeResultView::text;
  for (const char* query : {"row 1", "ROW 8", "w 89"})
    for (bool fold : {false, true}) {
      auto text_spilled = tables::result_text_search_line_indices(spilled, query, fold);
      ASSERT_TRUE(text_spilled.has_value()) << text_spilled.error();
      EXPECT_EQ(*text_spilled, *tables::result_text_search_line_indices(memory, query, fold)) << query;
    }
}

TEST(SpilledColumns, TextSearchesOfDamagedFilesAnswerAsStreamingThem) {
  SmallParts parts;
  const auto rows = rows_of({"a", "b"}, 600, 5);
  const struct {
    const char* name;
    void (*damage)(const m::DiskResults&);
    bool fails;
  } cases[] = {
      {"index missing", [](const m::DiskResults& s) { fs::remove(s.index_file); }, false},
      {"extra record", [](const m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         write_bytes(s.rows_file, b + b.substr(0, b.find('\n') + 1));
       }, false},
      {"broken record", [](const m::DiskResults& s) {
         std::string b = bytes_of(s.rows_file);
         b[b.find("row 300")] = '"';
         write_bytes(s.rows_file, b);
       }, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto tree = spilled_tree(rows, dir, Type::string);
    const m::DiskResults& spill = *tree.node("node_1")->spill;
    c.damage(spill);
    auto all = dr::load_fully(spill.rows_file);
    auto found = tables::table_view_text_search_row_indices(*tree.node("node_1"), "a", false);
    if (c.fails) {
      ASSERT_FALSE(all.has_value());
      ASSERT_FALSE(found.has_value()) << c.name;
      EXPECT_EQ(found.error(), all.error()) << c.name;
      continue;
    }
    ASSERT_TRUE(all.has_value());
    ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error();
    std::vector<std::uint64_t> expected;
    for (std::uint64_t p = 0; p < all->size(); ++p)
      if ((*all)[p].captures[1] == "a") expected.push_back(p);
    EXPECT_EQ(*found, expected) << c.name;
  }
}

TEST(SpilledColumns, RepeatedTextSearchesMatchTheRowsInMemory) {
  SmallParts parts;
  // Cells that a record holds escaped, non-ASCII letters that fold to ASCII
  // (the Kelvin sign, a capital I with a dot), and ASCII of either case.
  auto rows = rows_of({"a\"b", "back\\slash", "x\ty", "\xe2\x84\xaa", "\xc4\xb0", "Kilo", "kilo", "r3x", "é"}, 700, 6);
  TempDir dir;
  auto tree = spilled_tree(rows, dir, Type::string);
  m::RegexNode& spilled = *tree.node("node_1");
  auto memory = tables_test::table_node(rows);
  memory.tableConfig->columns = spilled.tableConfig->columns;
  // The first search reads every record; those after it pass over the
  // records that cannot hold the query.
  for (int round = 0; round < 2; ++round)
    for (const char* query : {"k", "K", "i", "\"", "\\", "\t", "kilo", "é", "É", "r3", "zz", "ow 1"})
      for (bool fold : {false, true}) {
        auto found = tables::table_view_text_search_row_indices(spilled, query, fold);
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_EQ(*found, *tables::table_view_text_search_row_indices(memory, query, fold))
            << query << (fold ? " folded" : "") << " round " << round;
      }
}

TEST(SpilledColumns, SortedPairIsReadSoundlyAndSearchedAsTheRowsInMemory) {
  SmallParts parts;
  auto rows = rows_of({"5", "x\"y", "3", "Kb", "\xe2\x84\xaa", "1"}, 500, 8);
  TempDir dir;
  auto tree = spilled_tree(rows, dir, Type::decimal);
  EXPECT_FALSE(dr::records_sound(*tree.node("node_1")->spill));
  ASSERT_FALSE(sorted_now(tree, "V", true).starts_with("error: "));
  m::RegexNode& spilled = *tree.node("node_1");
  // The node's handle itself holds the note, so its first search already
  // passes over records.
  EXPECT_TRUE(dr::records_sound(*spilled.spill));
  auto memory = tables_test::table_node(rows);
  memory.tableConfig->columns = spilled.tableConfig->columns;
  tables_test::view_state(memory).sortColumn = "V";
  tables_test::view_state(memory).sortDescending = true;
  for (const char* query : {"k", "\"", "r2", "5"})
    for (bool fold : {false, true}) {
      auto found = tables::table_view_text_search_row_indices(spilled, query, fold);
      ASSERT_TRUE(found.has_value()) << found.error();
      EXPECT_EQ(*found, *tables::table_view_text_search_row_indices(memory, query, fold)) << query;
    }
}
