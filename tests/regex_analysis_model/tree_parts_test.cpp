// Report and history nodes, actions and markers, table view state, and
// the two kinds of tree copies.
#include <gtest/gtest.h>

#include "regex_analysis/formats/record_json.hpp"
#include "regex_analysis/formats/tree_node_view_json.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/formats/fingerprint.hpp"

namespace m = regex_analysis::model;
namespace f = regex_analysis::formats;

namespace {

TEST(ReportNodes, GeneratedStateKeepsAutoSaveAcrossResets) {
  m::RegexTree t;
  ASSERT_EQ(*t.add_report("root", "   "), "node_1");
  // A name that is blank after trimming is replaced by "Report".
  EXPECT_EQ(t.node("node_1")->summary, "Report");
  EXPECT_EQ(*t.get_template_doc("node_2"), "<p>New report template</p>");
  t.node("node_2")->reportTemplateDoc.reset();
  // A missing template reads as empty text. The default paragraph is given when the report is
  // created and is not put back on reading.
  EXPECT_EQ(*t.get_template_doc("node_2"), "");

  // A generated node without state gets one with no status.
  t.node("node_3")->reportGenerated.reset();
  ASSERT_TRUE(t.set_generated_auto_save("node_3", true, "p/{n}"));
  // This differs from a generated node made by add_report, which starts as "idle". Code that reads
  // the status has to accept its absence.
  EXPECT_FALSE(t.node("node_3")->reportGenerated->status);
  auto& st = *t.node("node_3")->reportGenerated;
  // Every optional field is filled before the reset, so the checks below can separate what it
  // removes from what it keeps.
  st.outputPath = "/o";
  st.outputFormat = m::ReportOutputFormat::html;
  st.autosavePath = "/a";
  st.autosaveWarn = "w";
  st.error = "e";
  t.clear_generated_outputs();
  const auto& after = *t.node("node_3")->reportGenerated;
  // The reset writes "idle" even though no status was set before. It removes the output path,
  // format and error, but leaves the auto-save settings and the path and warning of the last
  // auto-save.
  EXPECT_EQ(after.status, "idle");
  EXPECT_FALSE(after.outputPath);
  EXPECT_FALSE(after.outputFormat);
  EXPECT_FALSE(after.error);
  EXPECT_TRUE(after.autoSaveEnabled);
  EXPECT_EQ(after.autoSavePathPattern, "p/{n}");
  EXPECT_EQ(after.autosavePath, "/a");
  EXPECT_EQ(after.autosaveWarn, "w");
}

TEST(ReportNodes, HistoryNodeIsCreatedOnceAndListedFirst) {
  m::RegexTree t;
  (void)t.add_node("root", "", "", m::SearchType::pcre2);
  auto first = t.ensure_llm_history_node("/h");
  // The second call returns the stored id and path and ignores its own directory, so the first
  // caller decides where the history lives.
  auto second = t.ensure_llm_history_node("/other");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.first, "node_2");
  EXPECT_EQ(first.second, "/h/.llmhistory.jsonl");
  // node_1 was added earlier, so standing first shows that the history node is put at the front
  // and not appended.
  EXPECT_EQ(t.root().children.front(), "node_2");
  EXPECT_TRUE(t.node("node_2")->mcpCreated);
  EXPECT_EQ(t.node("node_2")->summary, "LLM Conversation History");
}

TEST(ActionsAndMarkers, ListOperations) {
  m::RegexTree t;
  auto n = *t.add_node("root", "", "", m::SearchType::pcre2);
  auto other = *t.add_node("root", "", "", m::SearchType::pcre2);
  std::vector<m::MappingAction> list(3);
  list[0].id = "x";
  list[1].id = "y";
  list[2].id = "z";
  t.node(n)->state = m::NodeState::success;
  ASSERT_TRUE(t.set_actions(n, list));
  // Replacing the action list outdates a finished result, just as changing the pattern does.
  EXPECT_EQ(t.node(n)->state, m::NodeState::stale);
  // The action changes places with the one at the target: x and z swap to give zyx, where an
  // insertion would give yzx.
  ASSERT_TRUE(t.move_action("x", 2));
  auto ids = [&](const std::string& id) {
    std::string s;
    for (const auto& a : t.node(id)->mappingActions) s += a.id;
    return s;
  };
  EXPECT_EQ(ids(n), "zyx");
  // x is now last, so one step further is out of range; the call succeeds and changes nothing.
  ASSERT_TRUE(t.move_action("x", 1));
  EXPECT_EQ(ids(n), "zyx");
  // The same id on two nodes: only the first node in map order is touched.
  ASSERT_TRUE(t.set_actions(other, {list[1], list[1]}));
  m::ActionParams p;
  p.text = "T";
  ASSERT_TRUE(t.update_action("y", p));
  EXPECT_EQ(t.node(n)->mappingActions[1].params.text, "T");
  EXPECT_FALSE(t.node(other)->mappingActions[0].params.text);
  // The delete stops at the first node that has the id, so both copies on the other node remain.
  ASSERT_TRUE(t.delete_action("y"));
  EXPECT_EQ(ids(n), "zx");
  EXPECT_EQ(ids(other), "yy");
  // Nested actions are not found.
  m::MappingAction cond;
  cond.id = "c";
  cond.actionType = m::ActionType::conditional;
  m::MappingAction inner;
  inner.id = "inner";
  cond.params.trueActions = std::vector<m::MappingAction>{inner};
  ASSERT_TRUE(t.set_actions(n, {cond}));
  // The lookup goes through each node's own list and does not descend into trueActions, so the id
  // of an inner action is of no use in these calls.
  EXPECT_EQ(t.delete_action("inner").error(), "Action 'inner' not found");

  auto m1 = *t.add_marker(n, 5, std::nullopt);
  // One row may carry several markers; each gets its own id.
  auto m2 = *t.add_marker(n, 5, std::string("same row"));
  EXPECT_EQ(m1.description, "");
  EXPECT_FALSE(m1.lineText);
  // A second entry with the first marker's id makes the list m1, m2, m1, so the calls below show
  // how they treat duplicates.
  t.markers.push_back(m1);
  ASSERT_TRUE(t.update_marker(m1.id, "d"));
  EXPECT_EQ(t.markers[0].description, "d");
  // An update stops at the first match and leaves the later duplicate as it was.
  EXPECT_EQ(t.markers[2].description, "");
  // The swap with the next entry gives m1, m1, m2.
  ASSERT_TRUE(t.move_marker(m2.id, 1));
  EXPECT_EQ(t.markers[2].id, m2.id);
  // Deleting removes every entry with the id, not just the first as an update does, so only m2 is
  // left.
  ASSERT_TRUE(t.delete_marker(m1.id));
  ASSERT_EQ(t.markers.size(), 1u);
}

TEST(TableViewState, WidthsAndStates) {
  m::RegexTree t;
  auto n = *t.add_node("root", "", "", m::SearchType::pcre2);
  // The node has a table configuration while its result view is still text. Column widths need
  // only the configuration, but the view state also needs the table view.
  t.node(n)->tableConfig = m::TableConfig{"T", {}, std::nullopt, false};
  // Empty widths on a table without view state do not create one.
  ASSERT_TRUE(t.set_table_column_widths(n, {}));
  EXPECT_FALSE(t.node(n)->tableConfig->viewState);
  ASSERT_TRUE(t.set_table_column_widths(n, {10, 20}));
  EXPECT_EQ(t.node(n)->tableConfig->viewState->columnWidths, (std::vector<double>{10, 20}));
  EXPECT_EQ(t.update_table_view_state(n, {}).error(), "Node is not in table result view");
  t.node(n)->resultView = m::NodeResultView::table;
  m::TableViewState s;
  s.sortColumn = "A";
  ASSERT_TRUE(t.update_table_view_state(n, s));
  EXPECT_EQ(t.node(n)->tableConfig->viewState->sortColumn, "A");
  // The state passed in had no widths, yet the stored 10 and 20 remain, so an update cannot be
  // used to clear them.
  EXPECT_EQ(t.node(n)->tableConfig->viewState->columnWidths, (std::vector<double>{10, 20}));
  // The widths have to go first, because the update keeps stored ones. Once widths and sorting are
  // both empty, the view state is removed as a whole.
  ASSERT_TRUE(t.set_table_column_widths(n, {}));
  ASSERT_TRUE(t.update_table_view_state(n, {}));
  EXPECT_FALSE(t.node(n)->tableConfig->viewState);
}

TEST(TreeCopies, SubtreeCopyNumbersDepthFirst) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);    // node_1
  auto b = *t.add_node(a, "", "", m::SearchType::pcre2);         // node_2
  (void)t.add_action(a, 0, m::ActionType::prefix, {});           // act_3
  (void)t.add_action(a, 0, m::ActionType::postfix, {});          // act_4
  // Four edits leave the counter at 5. Raising it to 7 shows that copies take their numbers from
  // the counter and not from the highest id in the tree.
  t.idCounter = 7;
  t.node(a)->set_rows(std::vector<m::ResultLine>(3));
  t.node(a)->state = m::NodeState::success;
  t.node(a)->spill = regex_analysis::model::DiskResults{"r", "i", std::nullopt, 3};
  t.node(a)->captureMaxText["1"] = "x";
  // Copy under its own child: built from the lists as they were.
  auto top = t.copy_subtree_with_summary(a, b, std::string(""));
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, "node_7");
  const auto& c = *t.node("node_7");
  // Each node takes its number first, then its actions, then its children: node_7, act_8, act_9,
  // node_10, which leaves the counter at 11.
  EXPECT_EQ(c.mappingActions[0].id, "act_8");
  EXPECT_EQ(c.mappingActions[1].id, "act_9");
  // node_10 copies b. It has no children of its own, because the copy is hung under b only after
  // the source was read; otherwise the copy would go on containing itself.
  EXPECT_EQ(c.children, std::vector<std::string>{"node_10"});
  EXPECT_EQ(t.idCounter, 11u);
  EXPECT_EQ(c.summary, "");
  EXPECT_EQ(c.parentId, b);
  // A subtree copy goes back to idle and loses its rows and spill handle, but the longest capture
  // texts come along.
  EXPECT_EQ(c.state, m::NodeState::idle);
  EXPECT_TRUE(c.rows().empty());
  EXPECT_FALSE(c.spill);
  EXPECT_EQ(c.captureMaxText.at("1"), "x");
  EXPECT_EQ(t.node(b)->children, std::vector<std::string>{"node_7"});
  EXPECT_EQ(t.node(a)->rows().size(), 3u);
  // Refusals change nothing, the counter included.
  EXPECT_EQ(t.copy_subtree_with_summary(a, "missing", std::nullopt).error(),
            "Target parent node 'missing' not found");
  // The target is checked before anything is numbered, so a refused copy leaves no gap in the ids.
  EXPECT_EQ(t.idCounter, 11u);
}

TEST(TreeCopies, LeanCopySharesNothingButSettingsAndSpillHandles) {
  m::RegexTree t;
  auto a = *t.add_node("root", "p", "", m::SearchType::pcre2);
  auto b = *t.add_node("root", "q", "", m::SearchType::pcre2);
  t.node(a)->set_rows(std::vector<m::ResultLine>(50'000));
  t.node(a)->state = m::NodeState::success;
  t.node(a)->captureMaxText["0"] = "x";
  t.node(b)->spill = regex_analysis::model::DiskResults{"r", "i", std::nullopt, 3};
  const m::RegexTree lean = t.lean_clone();
  EXPECT_TRUE(lean.node(a)->rows().empty());
  // The longest capture texts are dropped here, though a subtree copy keeps them.
  EXPECT_TRUE(lean.node(a)->captureMaxText.empty());
  EXPECT_EQ(lean.node(a)->resultsVersion, 0u);
  // The state stays success and the version restarts at 0, so neither tells whether a lean copy
  // holds rows.
  EXPECT_EQ(lean.node(a)->state, m::NodeState::success);
  EXPECT_EQ(lean.node(a)->searchPattern, "p");
  // The copy names the same files on disk as the source, so spilled results can still be reached
  // through it.
  EXPECT_EQ(lean.node(b)->spill, t.node(b)->spill);
  EXPECT_EQ(lean.idCounter, t.idCounter);
  // Same node order, so a copy has the same fingerprint.
  EXPECT_EQ(regex_analysis::formats::config_hash(lean), regex_analysis::formats::config_hash(t));
}

TEST(TreeCopies, FullCopySharesRowsUntilWritten) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  t.node(a)->set_rows(std::vector<m::ResultLine>(2));
  m::RegexTree copy = t.full_clone();
  // Equal addresses prove that a full copy holds the same vector and does not duplicate the rows.
  EXPECT_EQ(&copy.node(a)->rows(), &t.node(a)->rows());
  // edit_rows gives this tree its own vector before the callback runs. Writing to the shared one
  // by another route would change the other tree as well.
  copy.node(a)->edit_rows([](std::vector<m::ResultLine>& rows) { rows[0].displayText = "changed"; });
  EXPECT_EQ(t.node(a)->rows()[0].displayText, "");
  EXPECT_EQ(copy.node(a)->rows()[0].displayText, "changed");
}

TEST(RecordJson, ViewStateAndChartConfigReadingRules) {
  // A null member counts as absent, so this object reads as an empty view state.
  auto vs = f::read_table_view_state(util::json::Json::parse(R"({"sortColumn":null})"));
  ASSERT_TRUE(vs) << vs.error();
  EXPECT_TRUE(vs->is_empty());
  auto bad = f::read_table_view_state(util::json::Json::parse(R"({"columnWidths":["a"]})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: string \"a\", expected f64");
  // chartType is required. With only endAxis beside it, as further down, the reading succeeds and
  // logScaleX falls back to false.
  auto gc = f::read_graph_config(util::json::Json::parse(R"({"title":"t"})"));
  ASSERT_FALSE(gc);
  EXPECT_EQ(gc.error(), "missing field `chartType`");
  auto chart = f::read_graph_config(util::json::Json::parse(R"({"chartType":"pie"})"));
  ASSERT_FALSE(chart);
  EXPECT_EQ(chart.error(),
            "unknown variant `pie`, expected one of `line`, `scatter`, `bar`, `stackedBar`, "
            "`histogram`, `cdf`, `boxPlot`, `heatmap2D`, `timeline`");
  auto full = f::read_graph_config(util::json::Json::parse(R"({"chartType":"timeline","endAxis":{"captureRef":"$2"}})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->endAxis->captureRef, "$2");
  EXPECT_FALSE(full->logScaleX);
  // The format can also be read from an object whose single key names it, with null as the value.
  EXPECT_EQ(*f::read_report_output_format(util::json::Json::parse(R"({"html":null})")),
            m::ReportOutputFormat::html);
  // On its own, an empty optional is written as null. Inside a record it is left out, as the
  // marker below shows with its lineText.
  EXPECT_EQ(f::to_json_value(std::optional<m::ReportOutputFormat>{}), util::json::Json(nullptr));
  auto mk = f::to_json(m::MarkerEntry{"mk_1", "d", "n", 3, std::nullopt}).dump();
  EXPECT_EQ(mk, R"({"id":"mk_1","description":"d","nodeId":"n","lineIndex":3})");
  EXPECT_EQ(f::to_json(m::VarDescriptor{"%g:a%", "1", m::VarKind::user, false}).dump(),
            R"({"name":"%g:a%","value":"1","varType":"user","readOnly":false})");
  m::ReportGeneratedState st;
  // The optional fields are unset and leave no keys; the two auto-save settings are plain values
  // and are written even when false or empty.
  EXPECT_EQ(f::to_json(st).dump(), R"({"autoSaveEnabled":false,"autoSavePathPattern":""})");
}

}  // namespace

namespace {

TEST(RecordJson, NodeViewHasItsThirtyThreeMembersInOrder) {
  // The optional members are given values so that every key has a reason to appear in the output.
  m::TreeNodeView v;
  v.id = "n";
  v.parentId = "root";
  v.tableConfig = m::TableConfig{};
  // Empty text still counts as set, so its key is expected in the output.
  v.reportTemplateDoc = "";
  v.reportGenerated = m::ReportGeneratedState{};
  v.reportOutputFormat = m::ReportOutputFormat::plainText;
  v.pdfPageSize = "A4";
  v.pdfMarginTopMm = v.pdfMarginRightMm = v.pdfMarginBottomMm = v.pdfMarginLeftMm = 1;
  v.pdfLineSpacing = 1.5;
  v.graphConfig = m::GraphConfig{};
  v.range = m::NodeRange{};
  v.window = m::NodeWindow{};
  v.mcpCreated = true;
  v.llmHistoryPath = "/h";
  v.context = m::NodeContext{};
  std::vector<std::string> keys;
  // The value needs a name, because begin and end must come from the same object; two separate
  // calls to to_json would give iterators that cannot be compared.
  const util::json::Json json = f::to_json(v);
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // The order is not alphabetical, so it also checks that the JSON object keeps members as they
  // were added. A new member has to be entered here at the place where it is written.
  const std::vector<std::string> expected = {
      "id", "parentId", "summary", "searchPattern", "extraPatterns", "replacePattern",
      "extraReplacements", "searchType", "nodeKind", "resultView", "tableConfig", "state",
      "resultCount", "resultsOnDisk", "children", "enabled", "captureMaxText", "reportTemplateDoc",
      "reportGenerated", "reportOutputFormat", "pdfPageSize", "pdfMarginTopMm", "pdfMarginRightMm",
      "pdfMarginBottomMm", "pdfMarginLeftMm", "pdfLineSpacing", "graphConfig", "range", "window",
      "mappingActions", "mcpCreated", "llmHistoryPath", "context"};
  EXPECT_EQ(keys, expected);
  auto back = f::read_tree_node_view(f::to_json(v));
  ASSERT_TRUE(back) << back.error();
  // Comparing whole views catches a member that is written but not read back, which the list of
  // keys alone would miss.
  EXPECT_EQ(*back, v);
}

}  // namespace
