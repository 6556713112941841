// Rows and configurations for the chart tests: one capture per row, or
// (x, y) pairs in captures 1 and 2.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/charts/aggregations.hpp"
#include "regex_analysis/model/graph_config.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace charts_test {

namespace m = regex_analysis::model;
namespace c = regex_analysis::charts;

inline m::ResultLine row(std::vector<std::string> caps) {
  m::ResultLine r;
  r.displayText = "line:";  // never a number, so a reference that falls back to it reads none
  for (const auto& s : caps) r.displayText += " " + s;
  r.captures = {""};
  for (auto& s : caps) r.captures.push_back(std::move(s));
  return r;
}

inline std::vector<m::ResultLine> column(const std::vector<std::string>& texts) {
  std::vector<m::ResultLine> rows;
  for (const auto& t : texts) rows.push_back(row({t}));
  return rows;
}

inline std::vector<m::ResultLine> numbers(int from, int to) {
  std::vector<std::string> t;
  for (int i = from; i <= to; ++i) t.push_back(std::to_string(i));
  return column(t);
}

inline m::GraphAxisConfig axis(std::string ref, std::optional<std::string> label = std::nullopt) {
  return {std::move(ref), std::move(label)};
}

inline m::GraphConfig config(m::GraphChartType type) {
  m::GraphConfig g;
  g.chartType = type;
  return g;
}

// A tree of the search node `search` (node_1, under the root) and a graph
// node under it (node_2).
inline m::RegexTree chart_tree_of(m::RegexNode search, const m::GraphConfig& g) {
  m::RegexTree tree;
  tree.nodes.put("node_1", std::move(search));
  auto gn = m::RegexNode::make("node_2", std::string("node_1"));
  gn.nodeKind = m::NodeKind::graph;
  gn.graphConfig = g;
  tree.nodes.put("node_2", std::move(gn));
  return tree;
}

// A chart's answer as its text, or its error.
inline std::string text_of(const std::expected<c::GraphDataResult, std::string>& r) {
  return r ? c::to_json(*r).dump() : "error: " + r.error();
}

// The variant's value (a copy, so that results of temporaries can be held).
template <class T>
T as(const c::GraphDataResult& r) {
  if (const auto* e = std::get_if<c::GraphError>(&r)) {
    ADD_FAILURE() << "graphError: " << e->message;
    return T{};
  }
  if (!std::holds_alternative<T>(r)) {
    ADD_FAILURE() << "other variant: " << c::to_json(r).dump();
    return T{};
  }
  return std::get<T>(r);
}

inline std::string message(const c::GraphDataResult& r) {
  const auto* e = std::get_if<c::GraphError>(&r);
  return e ? e->message : "<not an error>";
}

inline std::string dump(const c::GraphDataResult& r) { return c::to_json(r).dump(); }

}  // namespace charts_test
