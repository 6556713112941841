// Through the dispatcher on a registry of its own: the batch tools over a
// filled batch (which no interface road fills yet), the chart axes that
// add_chart stores, the template size limit at its edge, and the stripped
// save that leaves whole agent-made subtrees out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "command_layer/shared_state.hpp"
#include "env_fixture.hpp"
#include "mcp/tools/chart_type_name.hpp"
#include "mcp/tools/dispatcher.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/formats/session_data_json.hpp"

namespace mcp_chart_batch_tools_test {
namespace {

using Json = nlohmann::json;
namespace model = regex_analysis::model;

// Runs the tools by name on a state made from this fixture's own registry. The sessions object is
// shared between the two sides: what a test writes through with_tree is what the next call works
// on, and what a tool changes can be read back the same way.
struct AgentTools : mcp_env::EnvFixture {
  command_layer::SharedState registries;
  std::shared_ptr<regex_analysis::session::SharedSessions> sessions =
      std::make_shared<regex_analysis::session::SharedSessions>();
  mcp::tools::StatePtr state;
  std::string sid;

  // The base SetUp comes first because it redirects the home and preferences folders. The sessions
  // must be in the registry before McpState::create reads it.
  void SetUp() override {
    EnvFixture::SetUp();
    registries.put(sessions);
    state = std::make_shared<const mcp::McpState>(mcp::McpState::create(registries, nullptr, 4242, "t", false));
    *state->llm_history_enabled->lock_even_if_poisoned() = false;
    sid = (*sessions->lock())->create_session("file_1");
  }
  // Takes args by value, so adding the session id does not touch the caller's object. The tools
  // that work across the batch name no single session and are called with with_session false.
  mcp::tools::ToolResult call(const std::string& name, Json args, bool with_session = true) {
    if (with_session) args["session_id"] = sid;
    return mcp::tools::call_tool_by_name(state, name, args);
  }
  // The tool's answer is JSON written as text inside the result, so it is parsed a second time
  // here. r must hold a value, since it is dereferenced without a check.
  static Json answer(const mcp::tools::ToolResult& r) { return Json::parse(r->at("content")[0].at("text").get<std::string>()); }
  // f runs with the sessions lock held until it returns, so tool calls belong outside it. The
  // session must exist, because the lookup is dereferenced directly.
  template <class F>
  void with_tree(const std::string& session, F&& f) {
    auto lock = sessions->lock();
    f((*lock)->get_session(session)->tree);
  }
  // A session whose node "node_1" holds `rows` rows numbered from 0.
  std::string session_with_rows(std::size_t rows) {
    // The lock is a temporary that ends with this statement, so with_tree can take it again on the
    // next one.
    std::string id = (*sessions->lock())->create_session("file_x");
    with_tree(id, [&](model::RegexTree& tree) {
      auto node = *tree.add_node("root", "r", "", model::SearchType::pcre2);
      std::vector<model::ResultLine> lines(rows);
      // The session id in the text shows which session a row came from once rows of several
      // sessions are merged. Row 0 alone carries a named capture.
      for (std::size_t i = 0; i < rows; ++i) {
        lines[i].lineNumber = i;
        lines[i].displayText = id + " row " + std::to_string(i);
        if (i == 0) lines[i].scopedCaptures["a.n"] = "7";
      }
      tree.node(node)->set_rows(std::move(lines));
    });
    return id;
  }
};

TEST(ChartTypeNames, ReadExactlyWithLetterCase) {
  EXPECT_EQ(mcp::tools::parse_chart_type("heatmap2d"), model::GraphChartType::heatmap2D);
  EXPECT_EQ(mcp::tools::parse_chart_type("timeline"), model::GraphChartType::timeline);
  EXPECT_EQ(mcp::tools::parse_chart_type("stackedBar"), model::GraphChartType::stackedBar);
  // Near misses: the enumerator's own spelling with a capital D, a capital first letter, and a
  // valid name with a trailing blank, which shows that the input is not trimmed.
  for (const char* refused : {"heatmap2D", "Histogram", "default", "", "bar "}) {
    auto r = mcp::tools::parse_chart_type(refused);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(r.error(), std::string("Unknown chart_type '") + refused +
                             "'. Valid: histogram, line, scatter, bar, stackedBar, cdf, boxPlot, heatmap2d, timeline");
  }
}

// The call refers to captures as $$name, name, $2, $ and 2. After normalising, two distinct
// references remain, $name and $2. The parent already has a $2 column, so one column is added and
// the table ends with two.
TEST_F(AgentTools, AddChartNormalisesItsAxesAndAddsOneColumnPerReference) {
  ASSERT_TRUE(call("add_search", {{"parent_id", "root"}, {"pattern", "(?P<name>x)(y)"}}));
  with_tree(sid, [](model::RegexTree& tree) {
    // Gives the parent a table of its own beforehand, to show that add_chart extends an existing
    // table and keeps its name, its sub-row mode and its first column.
    tree.node("node_1")->resultView = model::NodeResultView::table;
    model::TableConfig table;
    table.tableName = "kept";
    table.subRowMode = true;
    table.columns.push_back({"one", "$2", std::nullopt});
    tree.node("node_1")->tableConfig = table;
  });
  auto r = call("add_chart", Json::parse(R"({"parent_id":"node_1","chart_type":"cdf",
      "x_axis":{"capture_ref":"$$name","label":"n"},
      "y_axes":[{"capture_ref":"name"},{"aggregator":"Count"},{"capture_ref":"$2","aggregator":"count"},
                {"capture_ref":"$","label":""},7],
      "color_axis":{"capture_ref":"2"}})"));
  ASSERT_TRUE(r) << r.error();
  // The count in the message is the table's total, the column that was there before included.
  EXPECT_EQ(answer(r)["message"],
            "Parent node 'node_1' is now in Table view with 2 column(s). Graph node 'node_2' is fully configured. "
            "Call run_search on node 'node_1' to populate the chart.");
  with_tree(sid, [](model::RegexTree& tree) {
    const auto& parent = *tree.node("node_1");
    EXPECT_EQ(parent.tableConfig->tableName, "kept");
    EXPECT_TRUE(parent.tableConfig->subRowMode);
    ASSERT_EQ(parent.tableConfig->columns.size(), 2u) << "the existing $2 column is not doubled";
    EXPECT_EQ(parent.tableConfig->columns[1].header, "n") << "the x axis names the column";
    EXPECT_EQ(parent.tableConfig->columns[1].captureRef, "$name");
    const auto& chart = *tree.node("node_2");
    EXPECT_EQ(chart.summary, "CDF");
    EXPECT_TRUE(chart.mcpCreated);
    const auto& y = chart.graphConfig->yAxes;
    // No y entry is dropped, not even the bare 7, so each result can be matched to its input by
    // position.
    ASSERT_EQ(y.size(), 5u);
    EXPECT_EQ(y[0], (model::GraphAxisConfig{"$name", std::nullopt}));
    EXPECT_EQ(y[1], (model::GraphAxisConfig{"", "Count"}));
    // With a reference present, the aggregator leaves no label behind; without one, as in the
    // entry before, the label becomes Count.
    EXPECT_EQ(y[2], (model::GraphAxisConfig{"$2", std::nullopt}));
    // A lone $ leaves an empty reference, and the empty label that was given is kept instead of
    // being replaced by Count.
    EXPECT_EQ(y[3], (model::GraphAxisConfig{"", ""}));
    EXPECT_EQ(y[4], (model::GraphAxisConfig{"", "Count"}));
    EXPECT_EQ(chart.graphConfig->colorAxis, (model::GraphAxisConfig{"$2", std::nullopt}));
  });
  // set_graph_config keeps the chart type, clears the rest, rewrites the summary.
  with_tree(sid, [](model::RegexTree& tree) {
    // Sets values that differ from the cleared state, so that the reset by set_graph_config can be
    // seen.
    tree.node("node_2")->graphConfig->binCount = 9;
    tree.node("node_2")->graphConfig->logScaleY = true;
    tree.node("node_2")->summary = "custom";
  });
  // Names no chart type and passes an empty list of y axes, which is accepted.
  ASSERT_TRUE(call("set_graph_config", {{"node_id", "node_2"}, {"y_axes", Json::array()}}));
  with_tree(sid, [](model::RegexTree& tree) {
    const auto& chart = *tree.node("node_2");
    EXPECT_EQ(chart.graphConfig->chartType, model::GraphChartType::cdf);
    EXPECT_EQ(chart.graphConfig->binCount, std::nullopt);
    EXPECT_FALSE(chart.graphConfig->logScaleY);
    EXPECT_EQ(chart.summary, "CDF");
  });
}

// add_chart writes to the parent as well as adding a node, so a refusal that came after the first
// write would show up here as a changed parent or an extra node.
TEST_F(AgentTools, ARefusedChartCallChangesNothing) {
  ASSERT_TRUE(call("add_search", {{"parent_id", "root"}, {"pattern", "x"}}));
  // Clones the tree under the lock and turns the copy into text after the lock is released. The
  // two texts then compare everything the session data holds.
  const auto before = [&] {
    model::RegexTree copy;
    with_tree(sid, [&](model::RegexTree& tree) { copy = tree.lean_clone(); });
    return regex_analysis::formats::to_pretty_json(copy.to_session_data()).value();
  };
  const std::string start = before();
  EXPECT_FALSE(call("add_chart", {{"parent_id", "node_1"}, {"chart_type", "pie"}, {"y_axes", Json::array()}}));
  EXPECT_FALSE(call("add_chart", {{"parent_id", "node_1"}, {"y_axes", "x"}}));
  EXPECT_FALSE(call("add_graph", {{"parent_id", "node_1"}}));
  EXPECT_EQ(before(), start);
}

// A log's bytes that are not UTF-8 reach a chart's labels; the tool answers
// the chart with them replaced, its keys sorted, as it writes every text.
TEST_F(AgentTools, ChartDataWithLabelsOfInvalidUtf8IsAnswered) {
  ASSERT_TRUE(call("add_search", {{"parent_id", "root"}, {"pattern", "x"}}));
  with_tree(sid, [](model::RegexTree& tree) {
    std::vector<model::ResultLine> lines(2);
    // The position in captures is the number in the reference: $1 is the start, $2 the end and $3
    // the lane. The two stray bytes each become one U+FFFD in the label.
    lines[0].captures = {"", "1", "4", "lane \xff\xfe"};
    // The text nan gives an event whose end is null. It has no part in x_max, which stays at 4.0
    // from the first row, while x_min is the smaller start, 1.0.
    lines[1].captures = {"", "2.5", "nan", "\xc3\xa9 \"q\""};
    tree.node("node_1")->set_rows(std::move(lines));
  });
  with_tree(sid, [](model::RegexTree& tree) {
    // The node is built by hand instead of through a tool, so its parent id, its entry in the node
    // map and its place in the parent's child list all have to be set here.
    auto g = model::RegexNode::make("node_9", std::string("node_1"));
    g.nodeKind = model::NodeKind::graph;
    model::GraphConfig config;
    config.chartType = model::GraphChartType::timeline;
    config.xAxis = model::GraphAxisConfig{"$1", std::nullopt};
    config.endAxis = model::GraphAxisConfig{"$2", std::nullopt};
    config.laneAxis = model::GraphAxisConfig{"$3", std::nullopt};
    g.graphConfig = config;
    tree.nodes.put("node_9", std::move(g));
    tree.node("node_1")->children.push_back("node_9");
  });
  // No search is run first: the chart is computed from the rows that set_rows placed on the
  // parent.
  auto r = call("get_chart_data", {{"node_id", "node_9"}});
  ASSERT_TRUE(r) << r.error();
  const Json data = answer(r).at("data");
  EXPECT_EQ(data, Json::parse(R"({"lanes":[{"events":[{"end":4.0,"label":"","start":1.0}],"label":"lane \ufffd\ufffd"},)"
                              R"({"events":[{"end":null,"label":"","start":2.5}],"label":"\u00e9 \"q\""}],)"
                              R"("type":"timeline","x_max":4.0,"x_min":1.0})"));
}

TEST_F(AgentTools, TheTemplateLimitCountsBytes) {
  ASSERT_TRUE(call("add_report", Json::object()));
  // 4 * 1024 * 1024 = 4,194,304 bytes, exactly the cap, which is still accepted.
  const std::string at_cap(4'194'304, 'a');
  ASSERT_TRUE(call("set_template_doc", {{"report_node_id", "node_1"}, {"doc", at_cap}}));
  // 2,097,152 two-byte characters pass the cap by no character but by bytes.
  std::string over;
  for (int i = 0; i < 2'097'152; ++i) over += "\u00e9";
  // 2,097,152 * 2 + 1 = 4,194,305 bytes, one over the cap, although the text has only 2,097,153
  // characters.
  over += "x";
  auto r = call("set_template_doc", {{"report_node_id", "node_2"}, {"doc", over}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Template doc too large: 4194305 bytes (cap 4194304 bytes / 4 MiB).");
  // The document sent with node_1 is found on node_2, and the refused call has not replaced it.
  with_tree(sid, [&](model::RegexTree& tree) { EXPECT_EQ(tree.node("node_2")->reportTemplateDoc, at_cap); });
}

TEST_F(AgentTools, TheBatchToolsWorkOnTheWorkspacesTheBatchHolds) {
  const std::string a = session_with_rows(100), b = session_with_rows(100), c = session_with_rows(100);
  {
    auto batch = state->batch->lock_even_if_poisoned();
    // The names are deliberately unsorted here, so that sorted answers can be told from batch
    // order. One entry has an empty session id and another names a session that was not created.
    batch->workspaces = {{"wb", "/logs/b.log", b, "ready"},
                         {"wa", "/logs/a.log", a, "ready"},
                         {"wc", "/logs/c.log", c, "ready"},
                         {"none", "/logs/n.log", "", "new"},
                         {"gone", "/logs/g.log", "ra_gone", "ready"}};
  }
  auto listed = answer(call("list_batch_workspaces", Json::object(), false));
  EXPECT_EQ(listed["batch_path"], nullptr);
  ASSERT_EQ(listed["workspaces"].size(), 5u);
  // Index 3 is the fourth entry of the batch, so the listing keeps the batch's order. An empty
  // session id is answered as null.
  EXPECT_EQ(listed["workspaces"][3], Json::parse(R"({"file_path":"/logs/n.log","name":"none","session_id":null,"status":"new"})"));

  // limit 10 over three targets: three rows from each, in order of the names.
  auto got = answer(call("get_aggregate_results",
                         {{"node_id_map", {{"wc", "node_1"}, {"wa", "node_1"}, {"wb", "node_1"}, {"none", "node_1"}}},
                          {"limit", 10}},
                         false));
  // 10 / 3 = 3 rows for each target, 9 in all. The entry without a session takes no share:
  // dividing by four would give 2 rows each and 8 in all.
  EXPECT_EQ(got["total_returned"], 9);
  ASSERT_EQ(got["results"].size(), 9u);
  EXPECT_EQ(got["results"][0], Json::parse(R"({"line_number":0,"named_captures":{"a.n":"7"},"text":")" + a +
                                           R"( row 0","workspace":"wa"})"));
  // Indexes 0 to 2 belong to wa, 3 to 5 to wb and 6 to 8 to wc, whatever order the batch or the
  // request had.
  EXPECT_EQ(got["results"][3]["workspace"], "wb");
  EXPECT_EQ(got["results"][8]["text"], c + " row 2");
  // The statistics are sorted by name too and do include the entry without a session, with a count
  // of 0.
  EXPECT_EQ(got["workspace_stats"][0], Json::parse(R"({"node_id":"node_1","result_count":0,"workspace":"none"})"));
  // Counts the rows the node holds, not the three that were returned.
  EXPECT_EQ(got["workspace_stats"][1]["result_count"], 100);
  // 2 / 3 = 0 in whole numbers, so a limit below the number of targets returns no rows at all.
  EXPECT_EQ(answer(call("get_aggregate_results", {{"node_id_map", {{"wa", "node_1"}, {"wb", "node_1"}, {"wc", "node_1"}}},
                                                  {"limit", 2}},
                        false))["total_returned"],
            0);

  // One node per selected workspace; a missing session is an error entry.
  auto added = call("add_search_to_batch",
                    Json::parse(R"j({"parent_id":"node_1","pattern":"(?P<v>\\d+)","replacement":"$v","summary":"s",
                      "workspaces":["wa","gone","none","nobody"],"range":{"end_line":50},
                      "window":{"start_token":"B","lines_before_start":4294967297}})j"),
                    false);
  ASSERT_TRUE(added) << added.error();
  auto out = answer(added);
  EXPECT_EQ(out["message"], "1 nodes created. Use run_search per session or poll get_run_status after running.");
  // The workspace without a session and the name the batch does not know are passed over: they
  // appear neither here nor among the errors.
  EXPECT_EQ(out["node_map"], Json::parse(R"({"wa":"node_2"})"));
  EXPECT_EQ(out["errors"], Json::parse(R"([{"error":"session not found","workspace":"gone"}])"));
  with_tree(a, [](model::RegexTree& tree) {
    const auto* n = tree.node("node_2");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parentId, "node_1");
    EXPECT_EQ(n->summary, "s");
    // Unlike the chart node that add_chart makes, a node added through the batch is not marked as
    // agent-made.
    EXPECT_FALSE(n->mcpCreated);
    EXPECT_EQ(n->range, (model::NodeRange{std::nullopt, 50}));
    ASSERT_TRUE(n->window);
    // The request asked for 4294967297, which is 2^32 + 1; reduced to 32 bits it leaves 1.
    EXPECT_EQ(n->window->linesBeforeStart, 1u);
  });
  with_tree(b, [](model::RegexTree& tree) { EXPECT_EQ(tree.node("node_2"), nullptr) << "not selected"; });
  // A workspace whose tree lacks the parent gets an error entry, the others their nodes.
  with_tree(b, [](model::RegexTree& tree) { (void)tree.delete_node("node_1"); });
  out = answer(call("add_search_to_batch", {{"parent_id", "node_1"}, {"pattern", "x"}, {"workspaces", {"wa", "wb"}}}, false));
  EXPECT_EQ(out["errors"], Json::parse(R"([{"error":"Parent node 'node_1' not found","workspace":"wb"}])"));
  // The error for wb does not undo the work on wa, where node_2 exists already and the new node
  // becomes node_3.
  EXPECT_EQ(out["node_map"], Json::parse(R"({"wa":"node_3"})"));
}

TEST_F(AgentTools, AStrippedSaveLeavesOutWholeAgentSubtreesAndNeedsATrustedFolder) {
  ASSERT_TRUE(call("add_search", {{"parent_id", "root"}, {"pattern", "agent"}}));
  with_tree(sid, [](model::RegexTree& tree) {
    // The ids follow the order of creation: node_1 is the agent's search, node_2 and node_3 hang
    // below it, and node_4 sits directly under the root.
    auto below = *tree.add_node("node_1", "user below agent", "", model::SearchType::pcre2);
    (void)tree.add_node(below, "user deeper", "", model::SearchType::pcre2);
    (void)tree.add_node("root", "user top", "", model::SearchType::pcre2);
  });
  const auto target = (root / "home" / "s.tvfilter").string();
  auto saved = call("save_session", {{"file_path", target}, {"strip_ai_nodes", true}});
  ASSERT_TRUE(saved) << saved.error();
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  auto file = Json::parse(text.str());
  std::vector<std::string> ids;
  for (const auto& n : file["nodes"]) ids.push_back(n["id"]);
  // node_2 and node_3 were not added by the agent but go with their ancestor, since without node_1
  // they would have no parent in the file.
  EXPECT_EQ(ids, (std::vector<std::string>{"root", "node_4"}));
  // The root's child list is written without node_1 too, so the file refers to no node it lacks.
  EXPECT_EQ(file["nodes"][0]["children"], Json::parse(R"(["node_4"])"));
  with_tree(sid, [&](model::RegexTree& tree) {
    // Stripping affects the file alone: the open tree still has the root and its four nodes.
    EXPECT_EQ(tree.nodes.size(), 5u);
    EXPECT_EQ(tree.sessionFilePath, target);
  });

  auto refused = call("save_session", {{"file_path", "/proc/sablemoor/x.tvfilter"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Refusing to write outside the trusted directories.")) << refused.error();
  with_tree(sid, [&](model::RegexTree& tree) { EXPECT_EQ(tree.sessionFilePath, target) << "a refused save names no file"; });

  // A link named like a filter file that leads to the user's preferences,
  // inside a trusted folder: refused as a link, the preferences kept.
  const auto prefs = root / "home" / "preferences.tvpref";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the tool runs.
  std::ofstream(prefs) << "{\"data\":{}}";
  const auto link = (root / "home" / "agent.tvfilter").string();
  // The link's own folder and ending match those of the save that succeeded above, which leaves
  // the link itself as the ground for refusal.
  std::filesystem::create_symlink(prefs, link);
  auto through = call("save_session", {{"file_path", link}});
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error(), "Cannot write " + link + ": " + link + " is a symbolic link");
  std::ifstream kept(prefs);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"data\":{}}");
  with_tree(sid, [&](model::RegexTree& tree) { EXPECT_EQ(tree.sessionFilePath, target); });
}

// An agent cannot bind a second session to a filter file that an open
// session holds: neither save nor load, and the file keeps its bytes.
TEST_F(AgentTools, AFilterFileThatAnotherSessionHoldsIsRefused) {
  const auto target = (root / "home" / "held.tvfilter").string();
  ASSERT_TRUE(call("save_session", {{"file_path", target}}));
  std::ifstream in(target);
  // Read after the first save, as the reference for the comparison at the end.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string other = (*sessions->lock())->create_session("file_2");
  for (const char* tool : {"save_session", "load_session"}) {
    // Goes to the dispatcher directly, because call would overwrite session_id with sid and the
    // request would come from the session that holds the file.
    auto refused = mcp::tools::call_tool_by_name(state, tool, {{"session_id", other}, {"file_path", target}});
    ASSERT_FALSE(refused) << tool;
    EXPECT_EQ(refused.error(), "Filter file " + target + " is already used by session " + sid +
                                   ". A filter file belongs to one open session: choose another file.");
  }
  std::ifstream again(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
  // The refusal comes before the second session is bound to the path.
  with_tree(other, [](model::RegexTree& tree) { EXPECT_EQ(tree.sessionFilePath, std::nullopt); });
}

}  // namespace
}  // namespace mcp_chart_batch_tools_test
