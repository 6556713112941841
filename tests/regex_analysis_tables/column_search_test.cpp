// The pattern filters and the table search over the typed columns, each
// compared with matching every row's cell in row order, on hostile cells
// (no number, NaN, infinities, empty, bytes that are not UTF-8, a cell the
// engine gives up on) in a column of few texts and one of a text per row,
// large enough to be cut into parts for several threads.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "node_fixture.hpp"
#include "regex/regex.hpp"
#include "regex_analysis/tables/row_parts.hpp"
#include "regex_analysis/tables/table_queries.hpp"
#include "regex_analysis/tables/table_view.hpp"

namespace m = regex_analysis::model;
namespace tables = regex_analysis::tables;
using tables_test::view_state;

namespace {

// A Unicode word boundary on a non-ASCII cell is past the engine's budget.
const std::string kGivesUp = "\u00E9 " + std::string(40, 'a') + " x";
const std::vector<std::string> kCells = {
    "0",  "-0.0", "1.5", "-1e300", "1e400", "nan", "NaN", "-inf", "Infinity", "5", "5.0",  "",
    " ", "x",    "\xc3", "\xff\xfe", "\xc3\x84", "\xC3\xA9T\xC3\xA9", "ΣΑΣ", "İx", "GET /a"};

// Column V ($1) of few texts, column U ($2) of a text per row, a few of
// them hostile.
std::vector<m::ResultLine> rows_of(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<m::ResultLine> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    rows[i].displayText = "row";
    std::string u = rng() % 97 == 0 ? kCells[rng() % kCells.size()] + std::to_string(i) : "r" + std::to_string(i);
    std::string v = kCells[rng() % kCells.size()];
    if (i % 20'000 == 777) u = kGivesUp;
    if (i % 30'000 == 555) v = kGivesUp;
    rows[i].captures = {"", std::move(v), std::move(u)};
  }
  return rows;
}

m::RegexNode node_of(std::vector<m::ResultLine> rows) {
  auto node = tables_test::table_node(std::move(rows));
  node.tableConfig->columns = {{"U", "$2", std::nullopt}, {"V", "$1", m::ColumnSortType::decimal}};
  return node;
}

struct Filtered {
  std::vector<std::uint64_t> kept;
  std::string error;
};

// The row-text road: each row's value filters (but on a column with a
// pattern filter, which takes its place), then its pattern filters in
// column-name order, the first failing one ending the row.
Filtered reference(const std::vector<m::ResultLine>& rows, const std::map<std::string, std::vector<std::string>>& values,
                   const std::map<std::string, std::string>& patterns) {
  auto group = [](const std::string& name) { return name == "V" ? 1 : 2; };
  std::vector<std::pair<int, std::optional<regex::Regex>>> compiled;
  for (const auto& [name, expr] : patterns) {
    auto re = regex::Regex::compile(expr);
    compiled.emplace_back(group(name), re ? std::optional(std::move(*re)) : std::nullopt);
  }
  Filtered out;
  for (std::uint64_t i = 0; i < rows.size(); ++i) {
    bool ok = true;
    for (const auto& [name, allowed] : values)
      ok = ok && (patterns.contains(name) || std::find(allowed.begin(), allowed.end(), rows[i].captures[group(name)]) != allowed.end());
    for (std::size_t f = 0; f < compiled.size() && ok; ++f) {
      if (!compiled[f].second) {
        ok = false;
        break;
      }
      auto matched = compiled[f].second->try_is_match(rows[i].captures[compiled[f].first]);
      if (!matched && out.error.empty()) out.error = "Search error: " + matched.error();
      ok = matched && *matched;
    }
    if (ok) out.kept.push_back(i);
  }
  return out;
}

Filtered through_columns(m::RegexNode& node) {
  auto order = tables::checked_table_view_order(node);
  if (!order) return {{}, order.error()};
  return {**order, ""};
}

class ColumnSearch : public ::testing::Test {
 protected:
  // Parts of a thousand rows, so that every input is cut many times.
  tables::ScopedMinRangeRows small_parts_{1000};
};

TEST_F(ColumnSearch, PatternFiltersMatchTheRowTextRoad) {
  const auto list = rows_of(120'000, 3);
  auto node = node_of(list);
  struct Case {
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, std::string> patterns;
  };
  const std::vector<Case> cases = {
      {{}, {{"V", "^5"}}},
      {{}, {{"V", "^$"}}},
      {{}, {{"V", "(?i)nan|inf"}}},
      {{}, {{"V", "\\w\\w"}}},
      {{}, {{"U", "^r1"}}},
      // Plain text in the column of a text per row, anchored or not.
      {{}, {{"U", "r11"}}},
      {{}, {{"U", "1$"}}},
      {{}, {{"U", "^r119999$"}}},
      {{}, {{"U", "^$"}}},
      // A pattern whose cells start with a plain text, in both kinds of column.
      {{}, {{"U", "^r1[0-5]*7$"}}},
      {{}, {{"V", "^5.?0*$"}}},
      {{}, {{"U", "[^\x00-\x7f]"}}},
      {{}, {{"U", "^r"}, {"V", "^-"}}},
      {{{"V", {"5", "", "\xc3", "nan", kGivesUp}}}, {{"U", "7$"}}},
      {{{"U", {"r5", "r77", "r119999"}}}, {{"V", "."}}},
      {{}, {{"V", "("}}},
      // The engine gives up on some cells: the error of the first such
      // row, in a coded column, in an uncoded one, and behind another filter.
      {{}, {{"V", "\\b(a+)+c|x"}}},
      {{}, {{"U", "\\b(a+)+c|x"}}},
      {{}, {{"U", "\\b(a+)+c|1"}, {"V", "\\b(a+)+c|x"}}},
      {{{"V", {"5", "x"}}}, {{"V", "\\b(a+)+c|x"}}},
      {{{"V", {"5", "x"}}}, {{"U", "\\b(a+)+c|x"}}},
      {{}, {{"U", "^r1"}, {"V", "\\b(a+)+c|x"}}},
      // A filter that the column's codes decide, after one that gives up
      // on rows that it hides.
      {{}, {{"U", "\\b(a+)+c|x"}, {"V", "^5"}}},
      {{}, {{"U", "\\b(a+)+c|x"}, {"V", "^$"}}},
  };
  for (const auto& c : cases) {
    auto& state = view_state(node);
    state.columnFilters = c.values;
    state.columnPatternFilters.clear();
    for (const auto& [name, expr] : c.patterns) state.columnPatternFilters[name] = {expr};
    const auto want = reference(list, c.values, c.patterns);
    const auto got = through_columns(node);
    const std::string label = c.patterns.begin()->second;
    EXPECT_EQ(got.error, want.error) << label;
    if (want.error.empty()) {
      EXPECT_EQ(got.kept, want.kept) << label;
    }
    EXPECT_EQ(tables::compute_table_storage_indices_uncached(node), want.kept) << label;
  }
}

// The view positions whose cells hold `query`, read row by row in view order.
std::vector<std::uint64_t> reference_search(const std::vector<m::ResultLine>& rows, const std::vector<std::uint64_t>& order,
                                            const std::string& query, bool fold) {
  const std::string q = fold ? tables::unicode_lowercase(query) : query;
  std::vector<std::uint64_t> out;
  for (std::uint64_t p = 0; p < order.size(); ++p) {
    const auto& row = rows[order[p]];
    for (std::size_t g : {std::size_t{2}, std::size_t{1}}) {
      const std::string cell = fold ? tables::unicode_lowercase(row.captures[g]) : row.captures[g];
      if (cell.find(q) != std::string::npos) {
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

TEST_F(ColumnSearch, TableSearchMatchesTheRowTextRoad) {
  const auto list = rows_of(120'000, 4);
  auto node = node_of(list);
  // A third column of no capture: every cell empty.
  node.tableConfig->columns.push_back({"None", "$9", std::nullopt});
  const std::vector<std::pair<std::string, bool>> queries = {
      {"5", false}, {"NAN", true}, {"NAN", false}, {"\xc3\xa9", false}, {"\xc3\x89", true},
      {"\xc3", false}, {"\xff", false}, {"\xcf\x82", true}, {"\xcf\x83", true}, {"i\xcc\x87", true},
      {"r11", false}, {"R11", true}, {" ", false}, {"aaaa x", false}};
  // In storage order, sorted, and sorted with rows filtered out.
  for (int view : {0, 1, 2}) {
    const bool filtered = view == 2;
    auto& state = view_state(node);
    if (view > 0) state.sortColumn = "V";
    state.sortDescending = filtered;
    if (filtered) state.columnPatternFilters["U"] = {"[02468]$"};
    const auto order = tables::compute_table_storage_indices_uncached(node);
    for (const auto& [query, fold] : queries) {
      auto got = tables::table_view_text_search_row_indices(node, query, fold);
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, reference_search(list, order, query, fold)) << query << " " << fold << " view " << view;
    }
  }
}

}  // namespace
