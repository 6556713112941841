// A small tree that uses every kind of node setting, shared by the filter
// file and fingerprint tests.
#pragma once

#include "regex_analysis/model/regex_tree.hpp"

namespace sample {

namespace m = regex_analysis::model;

// Nodes, actions and markers draw their numbers from one counter, so the order of the calls fixes
// the ids from node_1 to mk_8. Adding or moving a call renumbers what follows, which breaks the
// saved fixture, the literal "node_7" below and the counter of 9 expected after a load.
inline m::RegexTree build() {
  m::RegexTree t;
  t.sessionId = "ra_1";
  std::string err = *t.add_node("root", "ERROR (?<code>\\d+)", "", m::SearchType::pcre2);  // node_1
  m::TableViewState vs;
  vs.sortColumn = "Code";
  vs.sortDescending = true;
  vs.columnFilters["Code"] = {"500"};
  vs.columnPatternFilters["Code"] = m::ColumnPatternFilter{"^5"};
  vs.columnWidths = {120.5, 80};
  m::TableConfig tc{"Errors", {{"Code", "$code", m::ColumnSortType::decimal}, {"Line", "$0", std::nullopt}}, vs, false};
  (void)t.update_node(err, {"ERROR (?<code>\\d+)", {"WARN"}, "[$code]", {"w"}, m::SearchType::ripGrepPcre2,
                           m::NodeResultView::table, tc, "Errors \"quoted\""});
  auto* n = t.node(err);
  // The open end of the range, like the absent last window value below, gives the saved form an
  // unset optional beside set ones.
  n->range = m::NodeRange{10, std::nullopt};
  n->window = m::NodeWindow{"BEGIN", "END", 2, std::nullopt};
  n->context = m::NodeContext{"---", 1, 2, true};
  m::ActionParams p;
  p.text = "x";
  (void)t.add_action(err, 1, m::ActionType::prefix, p);  // act_2
  std::string child = *t.add_node(err, "code=5", "", m::SearchType::ripGrep);  // node_3
  t.node(child)->enabled = false;
  t.node(child)->mcpCreated = true;
  std::string graph = *t.add_node(err, "", "", m::SearchType::pcre2);  // node_4
  auto* g = t.node(graph);
  g->nodeKind = m::NodeKind::graph;
  g->resultView = m::NodeResultView::graph;
  m::GraphConfig gc;
  gc.chartType = m::GraphChartType::histogram;
  gc.xAxis = m::GraphAxisConfig{"$code", "Code"};
  gc.yAxes = {m::GraphAxisConfig{"$0", std::nullopt}};
  gc.binCount = 20;
  g->graphConfig = gc;
  // One call takes three ids: the returned one is node_5, and node_7 is the generated output whose
  // auto-save is set below.
  std::string report = *t.add_report("root", "Weekly");  // node_5, node_6, node_7
  (void)t.set_report_output_format(report, m::ReportOutputFormat::pdf);
  t.node(report)->pdfPageSize = "A4";
  t.node(report)->pdfMarginTopMm = 15;
  t.node(report)->pdfLineSpacing = 1.25;
  (void)t.set_generated_auto_save("node_7", true, "out/{date}.pdf");
  (void)t.add_marker(err, 3, std::string("first"));  // mk_8
  m::ActionMacro macro{"Tag", {}};
  m::MappingAction ma;
  // This id is written by hand, so it takes no number from the counter.
  ma.id = "m1";
  ma.captureGroup = 0;
  ma.captureRef = "$code";
  ma.actionType = m::ActionType::toUpper;
  macro.actions.push_back(ma);
  t.macros["Tag"] = macro;
  t.regexMacros["NUM"] = "\\d+";
  t.variables.set_user("%g:host%", "alpha");
  // Set without set_user, this variable comes from a mapping, and a load drops that kind while
  // user variables can come back.
  t.variables.set("%l:tmp%", "mapping only");
  t.sessionFilePath = "/home/u/errors.tvfilter";
  return t;
}

}  // namespace sample
