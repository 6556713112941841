// Editing a fresh analysis tree: the ids that edits hand out from the one
// counter, the errors they answer, and what each edit changes.
#include <gtest/gtest.h>

#include <functional>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/tables/node_results.hpp"

namespace m = regex_analysis::model;

namespace {

// Flattens either outcome to one string so that the table can compare ids and failures alike. The
// prefix keeps an error from passing as a returned value.
std::string answer(const std::expected<std::string, std::string>& r) {
  return r ? *r : "error: " + r.error();
}
// Success carries no value here, so it reads as "ok".
std::string answer(const std::expected<void, std::string>& r) {
  return r ? "ok" : "error: " + r.error();
}

TEST(TreeEdits, FreshTreeTableOfEdits) {
  m::RegexTree t;
  struct Step {
    const char* what;
    // Each call is stored and not run while the table is built. The lambdas hold the tree by
    // reference, so every step sees what the earlier steps left.
    std::function<std::string()> run;
    const char* expected;
  };
  // The rows form one sequence on one tree, and inserting, removing or reordering a row that
  // creates something shifts the expected ids after it. Nodes, actions and markers share the
  // counter: node_1, act_2, mk_3, node_4, then the report as node_5 with node_6 and node_7, the
  // copy as node_8 with node_9, and last node_10. A refused edit takes no number, which is why
  // node_4 follows the failed add.
  const Step steps[] = {
      {"add under root", [&] { return answer(t.add_node("root", "a", "", m::SearchType::pcre2)); }, "node_1"},
      {"action on root", [&] { return answer(t.add_action("root", 0, m::ActionType::prefix, {})); }, "act_2"},
      {"marker", [&] { auto r = t.add_marker("node_1", 4, std::nullopt); return r ? r->id : r.error(); }, "mk_3"},
      {"add under missing", [&] { return answer(t.add_node("nope", "", "", m::SearchType::pcre2)); },
       "error: Parent node 'nope' not found"},
      {"add after failure", [&] { return answer(t.add_node("node_1", "b", "", m::SearchType::ripGrep)); }, "node_4"},
      {"delete root", [&] { return answer(t.delete_node("root")); }, "error: Cannot delete root node"},
      {"move root", [&] { return answer(t.move_node("root", 1)); }, "error: Cannot move root node"},
      {"move missing", [&] { return answer(t.move_node("ghost", 1)); }, "error: Node 'ghost' not found"},
      {"move out of range", [&] { return answer(t.move_node("node_1", 5)); }, "ok"},
      {"update missing", [&] {
         // The braces are filled by position: pattern, extra patterns, replacement, extra
         // replacements, search type, result view, table configuration and summary.
         return answer(t.update_node("x", {"", {}, "", {}, m::SearchType::pcre2, std::nullopt, std::nullopt, ""}));
       }, "error: Node 'x' not found"},
      {"disable root", [&] { return answer(t.set_node_enabled("root", false)); }, "error: Cannot disable root node"},
      {"enable root", [&] { return answer(t.set_node_enabled("root", true)); }, "ok"},
      {"disable missing", [&] { return answer(t.set_node_enabled("x", false)); }, "error: Node 'x' not found"},
      {"action on missing", [&] { return answer(t.add_action("x", 0, m::ActionType::prefix, {})); },
       "error: Node 'x' not found"},
      {"delete missing action", [&] { return answer(t.delete_action("act_99")); }, "error: Action 'act_99' not found"},
      {"move missing action", [&] { return answer(t.move_action("act_99", 1)); }, "error: Action 'act_99' not found"},
      {"update missing action", [&] { return answer(t.update_action("act_99", {})); },
       "error: Action 'act_99' not found"},
      {"marker on missing", [&] { auto r = t.add_marker("x", 0, std::nullopt); return r ? r->id : "error: " + r.error(); },
       "error: Node 'x' not found"},
      {"move missing marker", [&] { return answer(t.move_marker("mk_9", 1)); }, "error: Marker 'mk_9' not found"},
      {"delete missing marker", [&] { return answer(t.delete_marker("mk_9")); }, "error: Marker 'mk_9' not found"},
      {"update missing marker", [&] { return answer(t.update_marker("mk_9", "d")); }, "error: Marker 'mk_9' not found"},
      {"widths without table", [&] { return answer(t.set_table_column_widths("node_1", {1.0})); },
       "error: Node has no table configuration"},
      {"view state in text view", [&] { return answer(t.update_table_view_state("node_1", {})); },
       "error: Node is not in table result view"},
      {"report under a node", [&] { return answer(t.add_report("node_1", "R")); },
       "error: Reports can only be added under Root File"},
      {"report", [&] { return answer(t.add_report("root", "  Weekly  ")); }, "node_5"},
      {"template doc of report node", [&] { return answer(t.get_template_doc("node_5")); },
       "error: Target node is not a report template node"},
      {"template doc", [&] { return answer(t.get_template_doc("node_6")); }, "<p>New report template</p>"},
      {"format on template", [&] { return answer(t.set_report_output_format("node_6", m::ReportOutputFormat::html)); },
       "error: Target node is not a report node"},
      {"auto-save on report", [&] { return answer(t.set_generated_auto_save("node_5", true, "x")); },
       "error: Node is not a generated report node"},
      {"copy root", [&] { return answer(t.copy_subtree_with_summary("root", "node_1", std::nullopt)); },
       "error: Cannot copy root node"},
      {"copy to missing parent", [&] { return answer(t.copy_subtree_with_summary("node_1", "zz", std::nullopt)); },
       "error: Target parent node 'zz' not found"},
      {"copy subtree", [&] { return answer(t.copy_subtree_with_summary("node_1", "root", "copy")); }, "node_8"},
      {"delete node", [&] { return answer(t.delete_node("node_1")); }, "ok"},
      {"delete missing node", [&] { return answer(t.delete_node("node_1")); }, "ok"},
      {"next id", [&] { return answer(t.add_node("root", "", "", m::SearchType::pcre2)); }, "node_10"},
  };
  // Not every request without effect is an error. Moving a node out of range and deleting a node
  // that is already gone both answer ok, while a missing action or marker is reported.
  for (const auto& s : steps) EXPECT_EQ(s.run(), s.expected) << s.what;

  // The delete took node_1's subtree (node_4) and its marker with it.
  EXPECT_EQ(t.node("node_1"), nullptr);
  EXPECT_EQ(t.node("node_4"), nullptr);
  // An empty list also shows that the copy of node_1 received no marker of its own, since that one
  // would have survived the delete.
  EXPECT_TRUE(t.markers.empty());
  // The new nodes were appended in order of creation. The report's node_6 and node_7 are absent
  // because they hang under node_5.
  EXPECT_EQ(t.root().children, (std::vector<std::string>{"node_5", "node_8", "node_10"}));
  // node_9 is the renumbered copy of node_4. It outlives its source, because the copy has its own
  // nodes.
  EXPECT_EQ(t.node("node_8")->children, std::vector<std::string>{"node_9"});
  EXPECT_EQ(t.node("node_8")->summary, "copy");
  const m::RegexNode& report = *t.node("node_5");
  // The name was passed with two spaces on each side, which add_report trims.
  EXPECT_EQ(report.summary, "Weekly");
  // No output format until one is chosen; generation treats that as PDF.
  EXPECT_EQ(report.reportOutputFormat, std::nullopt);
  // The first child holds the template text and the second the generated output. The table above
  // relies on this order when it asks node_6 for its template.
  EXPECT_EQ(report.children, (std::vector<std::string>{"node_6", "node_7"}));
  EXPECT_EQ(t.node("node_7")->reportGenerated->status, "idle");
}

TEST(TreeEdits, NewTreeHasOnlyTheRoot) {
  m::RegexTree t;
  ASSERT_EQ(t.nodes.size(), 1u);
  const m::RegexNode& r = t.root();
  EXPECT_EQ(r.id, "root");
  EXPECT_EQ(r.summary, "Root File");
  EXPECT_FALSE(r.parentId);
  EXPECT_EQ(r.searchType, m::SearchType::pcre2);
  EXPECT_EQ(r.nodeKind, m::NodeKind::search);
  EXPECT_EQ(r.resultView, m::NodeResultView::text);
  EXPECT_EQ(r.state, m::NodeState::idle);
  EXPECT_TRUE(r.enabled);
  // The root has a fixed id and takes no number, so the first thing created in a fresh tree gets
  // number 1.
  EXPECT_EQ(t.idCounter, 1u);
}

TEST(TreeEdits, MoveSwapsWithTheTarget) {
  struct Case {
    // Counted from the node's present place among its siblings, which is index 0 for node_1 in
    // each case.
    std::int32_t offset;
    std::vector<std::string> expected;
  };
  // Offsets -1 and 3 lead to indexes -1 and 3, outside the three children, so the order stays.
  // Offset 2 tells a swap from an insertion: swapping gives 3, 2, 1, while taking node_1 out and
  // putting it back at the end would give 2, 3, 1. Offset 1 gives the same order either way.
  const Case cases[] = {{-1, {"node_1", "node_2", "node_3"}},
                        {3, {"node_1", "node_2", "node_3"}},
                        {1, {"node_2", "node_1", "node_3"}},
                        {2, {"node_3", "node_2", "node_1"}}};
  for (const auto& c : cases) {
    // A new tree for each case, since an earlier swap would change both the order and node_1's
    // index.
    m::RegexTree t;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.add_node("root", "", "", m::SearchType::pcre2));
    ASSERT_TRUE(t.move_node("node_1", c.offset));
    EXPECT_EQ(t.root().children, c.expected) << c.offset;
  }
}

TEST(TreeEdits, UpdateFiltersBlankExtrasAndMarksStale) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  auto b = *t.add_node(a, "", "", m::SearchType::pcre2);
  auto c = *t.add_node(a, "", "", m::SearchType::pcre2);
  t.node(a)->state = m::NodeState::success;
  // The parent and one child have been run, while the other child stays idle, so the update can
  // show which states it replaces.
  t.node(b)->state = m::NodeState::noResults;
  m::TableConfig tc{"T", {{"H", "$1", std::nullopt}}, std::nullopt, false};
  // Only "a|b" survives the filter. The last extra is the ideographic space U+3000 in UTF-8, so
  // blank covers Unicode white space and not just spaces and tabs.
  ASSERT_TRUE(t.update_node(a, {"p", {"", "   ", "a|b", "\xE3\x80\x80"}, "r", {"\t"}, m::SearchType::ripGrep,
                                m::NodeResultView::table, tc, "S"}));
  const auto& n = *t.node(a);
  EXPECT_EQ(n.extraPatterns, std::vector<std::string>{"a|b"});
  EXPECT_TRUE(n.extraReplacements.empty());
  EXPECT_EQ(n.tableConfig, tc);
  EXPECT_EQ(n.state, m::NodeState::stale);
  // Staleness spreads downwards, because a child works on what its parent found. A finished child
  // with no results becomes stale too, but an idle one has nothing to outdate and stays idle.
  EXPECT_EQ(t.node(b)->state, m::NodeState::stale);
  EXPECT_EQ(t.node(c)->state, m::NodeState::idle);
  // No result view: the table configuration stays, whatever is passed.
  ASSERT_TRUE(t.update_node(a, {"p", {}, "r", {}, m::SearchType::ripGrep, std::nullopt, std::nullopt, "S"}));
  EXPECT_EQ(t.node(a)->tableConfig, tc);
  // Text view without a configuration removes it.
  ASSERT_TRUE(t.update_node(a, {"p", {}, "r", {}, m::SearchType::ripGrep, m::NodeResultView::text, std::nullopt, "S"}));
  EXPECT_FALSE(t.node(a)->tableConfig);
  // A report node changes only its summary.
  auto rep = *t.add_report("root", "R");
  // The call answers success although the pattern, view and table passed here are dropped, so a
  // caller gets no sign that they were ignored.
  ASSERT_TRUE(t.update_node(rep, {"zzz", {}, "", {}, m::SearchType::ripGrep, m::NodeResultView::table, tc, "New"}));
  EXPECT_EQ(t.node(rep)->summary, "New");
  EXPECT_EQ(t.node(rep)->searchPattern, "");
  EXPECT_EQ(t.node(rep)->resultView, m::NodeResultView::text);
}

TEST(TreeEdits, DisablingClearsTheSubtreeButKeepsSpillHandles) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  auto b = *t.add_node(a, "", "", m::SearchType::pcre2);
  t.node(a)->set_rows({m::ResultLine{}, m::ResultLine{}});
  t.node(a)->state = m::NodeState::success;
  // The child has a handle but no rows in memory, unlike its parent, so the two ways of holding
  // results can be told apart after the disable.
  t.node(b)->spill = regex_analysis::model::DiskResults{"r.jsonl", "r.idx", std::nullopt, 7};
  t.node(b)->state = m::NodeState::success;
  // Taken before the disable, since set_rows may already have moved the version. Clearing the rows
  // must raise it by exactly one.
  const auto version = t.node(a)->resultsVersion;
  ASSERT_TRUE(t.set_node_enabled(a, false));
  EXPECT_TRUE(t.node(a)->rows().empty());
  EXPECT_EQ(t.node(a)->resultsVersion, version + 1);
  EXPECT_EQ(t.node(a)->state, m::NodeState::idle);
  EXPECT_EQ(t.node(b)->state, m::NodeState::idle);
  // The count of 7 comes from the handle, which outlives the reset to idle. An idle state
  // therefore does not mean a count of zero.
  EXPECT_EQ(*regex_analysis::tables::get_result_count(t, b), 7u);
}

TEST(TreeEdits, ClearAllResultsDropsSpillHandles) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  t.node(a)->spill = regex_analysis::model::DiskResults{"r.jsonl", "r.idx", std::nullopt, 7};
  t.node(a)->captureMaxText["1"] = "abc";
  // One variable of each kind: the clear drops the one stored with set and keeps the one stored
  // with set_user, leaving a single entry.
  t.variables.set("%l:x%", "1");
  t.variables.set_user("%g:u%", "2");
  t.clear_all_results();
  EXPECT_FALSE(t.node(a)->spill);
  // With the handle gone the count falls to 0, whereas disabling a node leaves a spilled count in
  // place.
  EXPECT_EQ(*regex_analysis::tables::get_result_count(t, a), 0u);
  EXPECT_TRUE(t.node(a)->captureMaxText.empty());
  EXPECT_EQ(t.variables.entries().size(), 1u);
  EXPECT_TRUE(t.variables.find("%g:u%"));
}

TEST(TreeEdits, ResultPagesAreCompletedOnTheWayOut) {
  m::RegexTree t;
  auto a = *t.add_node("root", "", "", m::SearchType::pcre2);
  // The rows leave originalText and the first capture empty and fill only displayText, so a filled
  // value in a page can only have come from the read.
  std::vector<m::ResultLine> rows(5);
  for (int i = 0; i < 5; ++i) {
    rows[i].lineNumber = i;
    rows[i].displayText = "d" + std::to_string(i);
    rows[i].captures = {"", "c"};
  }
  t.node(a)->set_rows(rows);
  // Offset 3 of 5 rows leaves rows 3 and 4, so a limit of 100 yields two.
  auto page = regex_analysis::tables::get_node_results(t, a, 3, 100);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  // An empty originalText and an empty capture 0 are filled from displayText in the returned rows.
  // The stored row stays empty, so code that reads rows() directly must not count on either field.
  EXPECT_EQ((*page)[0].originalText, "d3");
  EXPECT_EQ((*page)[0].captures[0], "d3");
  EXPECT_TRUE(t.node(a)->rows()[3].originalText.empty());
  // An offset equal to the row count is a valid, empty page and not an error.
  EXPECT_TRUE(regex_analysis::tables::get_node_results(t, a, 5, 1)->empty());
  // The largest limit is cut to the rows there are, so a caller can use it to ask for everything.
  EXPECT_EQ(regex_analysis::tables::get_node_results(t, a, 0, UINT64_MAX)->size(), 5u);
  EXPECT_EQ(regex_analysis::tables::get_node_results(t, "x", 0, 1).error(), "Node 'x' not found");
}

TEST(TreeEdits, RegexMacroExpansion) {
  m::RegexTree t;
  // A reference to an unknown macro stays in the text as written and is no error.
  EXPECT_EQ(*t.expand_regex_macros("${A}"), "${A}");
  t.regexMacros["A"] = "${B}x";
  t.regexMacros["B"] = "y";
  // Expansion runs again over its own output: <${A}> becomes <${B}x>, and that becomes <yx>.
  EXPECT_EQ(*t.expand_regex_macros("<${A}>"), "<yx>");
  EXPECT_EQ(*t.expand_regex_macros("${C}"), "${C}");
  t.regexMacros["S"] = "(${S})";
  // The ten pairs of brackets are ten rounds. After that the expansion stops and returns the text
  // with the last reference still in it, so a macro that names itself ends without an error as
  // long as the text stays small.
  EXPECT_EQ(*t.expand_regex_macros("${S}"), "((((((((((${S}))))))))))");
  // A macro that doubles itself would grow to 2^10 copies of a large text.
  t.regexMacros["D"] = std::string(2000, 'a') + "${D}${D}";
  auto big = t.expand_regex_macros("${D}");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "Regex macro expansion exceeds 1048576 bytes (macro 'D' may refer to itself)");
}

}  // namespace
