// Table nodes for the view-engine and query tests: rows whose captures 1
// and 2 hold a name and a number.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "regex_analysis/model/regex_node.hpp"

namespace tables_test {

namespace m = regex_analysis::model;

inline m::ResultLine row(std::string name, std::string number, std::string display = "") {
  m::ResultLine r;
  r.displayText = display.empty() ? name + " " + number : std::move(display);
  r.captures = {"", std::move(name), std::move(number)};
  return r;
}

// A table-view node over `rows` with the columns Name ($1) and Num ($2, decimal).
inline m::RegexNode table_node(std::vector<m::ResultLine> rows) {
  auto node = m::RegexNode::make("node_1", "root");
  node.set_rows(std::move(rows));
  node.resultView = m::NodeResultView::table;
  m::TableConfig table;
  table.tableName = "t";
  table.columns = {{"Name", "$1", std::nullopt}, {"Num", "$2", m::ColumnSortType::decimal}};
  node.tableConfig = table;
  return node;
}

// A row holding only the given scoped captures.
inline m::ResultLine scoped(std::vector<std::pair<std::string, std::string>> names) {
  m::ResultLine r;
  for (auto& [k, v] : names) r.scopedCaptures[k] = v;
  return r;
}

inline m::TableViewState& view_state(m::RegexNode& node) {
  if (!node.tableConfig->viewState) node.tableConfig->viewState.emplace();
  return *node.tableConfig->viewState;
}

}  // namespace tables_test
