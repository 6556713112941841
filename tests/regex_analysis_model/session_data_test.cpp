// The tree to and from filter-file data: the saved bytes, the round trip,
// the reading rules and the refusal of files whose nodes do not form a tree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "regex_analysis/formats/session_data_json.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/tables/node_results.hpp"
#include "sample_tree.hpp"

namespace m = regex_analysis::model;

namespace {

// Binary mode keeps line endings as stored, which the byte comparisons rely on. If the file cannot
// be opened the result is an empty string, so a wrong path shows up as a mismatch against empty
// text.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(SABLEMOOR_FIXTURES) + "/regex_analysis_model/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keys the views by id so that comparing two trees does not depend on the order in which nodes are
// listed. The map's pair builds its key from v.id before its value takes v over, so the key is
// still intact. Of two views with one id, emplace keeps the first.
std::map<std::string, m::TreeNodeView> by_id(std::vector<m::TreeNodeView> views) {
  std::map<std::string, m::TreeNodeView> out;
  for (auto& v : views) out.emplace(v.id, std::move(v));
  return out;
}

// Compares whole files, so key order, indentation and number format all count. A deliberate change
// of the format or of sample::build needs a new fixture.
TEST(SessionData, SavedBytesMatchTheFixture) {
  const auto tree = sample::build();
  auto bytes = regex_analysis::formats::to_pretty_json(tree.to_session_data());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, fixture("sample.tvfilter"));
}

TEST(SessionData, RoundTripGivesTheSameViews) {
  const auto tree = sample::build();
  m::RegexTree loaded;
  loaded.load_from_session_data(tree.to_session_data());
  EXPECT_EQ(by_id(regex_analysis::tables::get_tree_view(loaded)), by_id(regex_analysis::tables::get_tree_view(tree)));
  // The highest number in the sample is that of mk_8, so the next free one is 9. The macro action
  // "m1" has no counted prefix and adds nothing.
  EXPECT_EQ(loaded.idCounter, 9u);
  EXPECT_EQ(loaded.macros, tree.macros);
  EXPECT_EQ(loaded.markers, tree.markers);

  // Through the file text as well: the bytes read back write the same bytes.
  auto text = fixture("sample.tvfilter");
  auto data = regex_analysis::formats::session_data_from_json(text);
  ASSERT_TRUE(data) << data.error();
  m::RegexTree fromFile;
  fromFile.load_from_session_data(std::move(*data));
  EXPECT_EQ(by_id(regex_analysis::tables::get_tree_view(fromFile)), by_id(regex_analysis::tables::get_tree_view(tree)));
  // Writing the loaded tree again must give the same text, which also catches a field that is read
  // wrongly but that the views do not show.
  EXPECT_EQ(*regex_analysis::formats::to_pretty_json(fromFile.to_session_data()), text);
}

TEST(SessionData, RunResultsAreBlankedOnSaveAndIgnoredOnLoad) {
  m::RegexTree t;
  auto a = *t.add_node("root", "x", "", m::SearchType::pcre2);
  auto b = *t.add_node("root", "y", "", m::SearchType::pcre2);
  t.node(a)->set_rows(std::vector<m::ResultLine>(3));
  t.node(a)->state = m::NodeState::success;
  t.node(a)->captureMaxText["0"] = "long";
  // Node b stands for results held on disk, while node a has three rows in memory, so both ways of
  // storing results are saved.
  t.node(b)->spill = regex_analysis::model::DiskResults{"r", "i", std::nullopt, 500};
  auto data = t.to_session_data();
  for (const auto& v : data.nodes) {
    EXPECT_EQ(v.resultCount, 0u);
    EXPECT_EQ(v.state, m::NodeState::idle);
    EXPECT_TRUE(v.captureMaxText.empty());
    // This flag is the one trace of a run that is saved, and only for the node with a spill; its
    // count of 500 is blanked like the rest.
    EXPECT_EQ(v.resultsOnDisk, v.id == b);
  }
  m::RegexTree loaded;
  loaded.load_from_session_data(data);
  // The flag in the data does not bring the spill back: a loaded node starts without results.
  EXPECT_FALSE(loaded.node(b)->spill);
  EXPECT_TRUE(loaded.node(a)->rows().empty());
}

// After a load the counter is one above the highest number found in node, action and marker ids,
// so new ids cannot repeat loaded ones. With node_3, node_12 and act_40 the highest is 40 and the
// counter 41; with no usable number it is 1.
TEST(SessionData, CounterRisesAboveLoadedIds) {
  struct Case {
    std::vector<std::string> nodeIds;
    std::vector<std::string> actionIds;
    std::vector<std::string> markerIds;
    std::uint64_t counter;
  };
  // The odd ids pin down what counts as a number: "node_+7" counts as 7, while an empty, negative
  // or non-numeric tail is passed over. So is node_99999999999, although it would fit in 64 bits.
  const Case cases[] = {
      {{"node_3", "node_12", "node_x"}, {"act_40"}, {}, 41},
      {{"node_+7"}, {}, {}, 8},
      {{"node_", "node_-2", "node_99999999999"}, {}, {}, 1},
      {{"node_3"}, {"act_40"}, {"mk_50"}, 51},
      {{"node_60"}, {}, {"mk_50", "m1"}, 61},
      {{}, {}, {}, 1},
  };
  for (const auto& c : cases) {
    m::SessionData d;
    for (const auto& id : c.nodeIds) {
      m::TreeNodeView v;
      v.id = id;
      d.nodes.push_back(v);
    }
    // Actions live inside a node, so they go on the first one, and the last case has none to hold
    // them.
    if (!d.nodes.empty())
      for (const auto& aid : c.actionIds) {
        m::MappingAction a;
        a.id = aid;
        d.nodes[0].mappingActions.push_back(a);
      }
    for (const auto& mid : c.markerIds) d.markers.push_back({mid, "", "root", 0, std::nullopt});
    m::RegexTree t;
    t.load_from_session_data(d);
    EXPECT_EQ(t.idCounter, c.counter) << c.nodeIds.size();
    // No case lists a root, so the load has to supply one itself.
    EXPECT_TRUE(t.node("root"));
  }
}

// Loads into a tree that already has variables: the file's value "b" replaces "a", the new port is
// added, and the variable set by a mapping is gone.
TEST(SessionData, LoadKeepsUserVariablesAndDropsMappingOnes) {
  m::RegexTree t;
  t.variables.set_user("%g:host%", "a");
  t.variables.set("%l:tmp%", "m");
  m::SessionData d;
  d.userVariables = {{"%g:host%", "b"}, {"%g:port%", "80"}};
  t.load_from_session_data(d);
  EXPECT_EQ(t.variables.find("%g:host%")->value, "b");
  EXPECT_EQ(t.variables.find("%g:port%")->value, "80");
  EXPECT_FALSE(t.variables.find("%l:tmp%"));
}

TEST(SessionData, GeneratedOutputsAreResetOnLoad) {
  m::RegexTree t;
  auto rep = *t.add_report("root", "R");
  // In a new tree add_report hands out node_1 to node_3, and the third is the generated output
  // that carries this state.
  auto& st = *t.node("node_3")->reportGenerated;
  st.outputPath = "/tmp/r.pdf";
  st.status = "done";
  st.autosaveWarn = "warn";
  m::RegexTree loaded;
  loaded.load_from_session_data(t.to_session_data());
  const auto& back = *loaded.node("node_3")->reportGenerated;
  EXPECT_FALSE(back.outputPath);
  EXPECT_EQ(back.status, "idle");
  // The output path and status belong to a past run and are reset, whereas the auto-save warning
  // survives the round trip.
  EXPECT_EQ(back.autosaveWarn, "warn");
  (void)rep;
}

TEST(SessionDataReader, RequiredKeysDefaultsAndEnumNames) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  // Positions follow the same counting as for result rows: {} fails at its closing brace, column
  // 2. A byte-order mark is skipped only when all three bytes are there; with two of them the text
  // fails at column 1.
  const Case cases[] = {
      {"{}", "missing field `nodes` at line 1 column 2"},
      {R"({"nodes":[]})", ""},
      {"\xEF\xBB\xBF" R"({"nodes":[]})", ""},  // a byte-order mark before the text
      {"\xEF\xBB" R"({"nodes":[]})", "expected value at line 1 column 1"},
      {R"({"nodes":[],"nodes":[]})", "duplicate field `nodes` at line 1 column 23"},
      {R"({"nodes":[{"summary":"x"}]})", "missing field `id` at line 1 column 25"},
      {R"({"nodes":[{"id":"root","searchType":"grep"}]})",
       "unknown variant `grep`, expected one of `pcre2`, `ripGrep`, `ripGrepPcre2` at line 1 column 42"},
      {R"({"nodes":[{"id":"root","state":"done"}]})",
       "unknown variant `done`, expected one of `idle`, `running`, `success`, `error`, `noResults`, `stale` at line 1 column 37"},
      {R"({"nodes":[{"id":"root","tableConfig":{"columns":[]}}]})",
       "missing field `tableName` at line 1 column 51"},
      {R"({"nodes":[{"id":"root","tableConfig":{"tableName":"t","columns":[{"header":"h","captureRef":"$1","sortType":"hexa"}]}}]})",
       "unknown variant `hexa`, expected one of `string`, `decimal`, `float`, `hex`, `binary`, `scientific` at line 1 column 114"},
      {R"({"nodes":[],"markers":[{"id":"mk_1","description":"","nodeId":"root"}]})",
       "missing field `lineIndex` at line 1 column 69"},
      {"[]", "invalid type: sequence, expected struct SessionData at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto r = regex_analysis::formats::session_data_from_json(c.text);
    if (*c.error == '\0') {
      // The message after << is evaluated only when the check fails, so error() is not asked of a
      // successful read.
      EXPECT_TRUE(r) << c.text << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// Only "id" is given, so the other values seen here come from defaults. Unknown keys are skipped
// both in the node and at the top level.
TEST(SessionDataReader, MissingKeysTakeTheDefaultsOfANewNode) {
  auto r = regex_analysis::formats::session_data_from_json(R"({"nodes":[{"id":"root","extra":1}],"unknown":[]})");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->nodes.size(), 1u);
  const auto& v = r->nodes[0];
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ(v.searchType, m::SearchType::pcre2);
  EXPECT_FALSE(v.mcpCreated);
  EXPECT_TRUE(r->macros.empty());
  EXPECT_TRUE(r->markers.empty());
  EXPECT_FALSE(r->sessionFilePath);
}

TEST(SessionDataReader, RefusesNodesThatDoNotFormATree) {
  struct Case {
    const char* nodes;
    const char* error;
  };
  // The cases are built to meet one rule each. In the second, a and b list each other, each is
  // listed once and each parent agrees, so only the cycle check can refuse them. That cycle does
  // not hang from the root, so a walk down from the root alone would miss it.
  const Case cases[] = {
      {R"([{"id":"root","children":["a"]},{"id":"a","parentId":"root","children":["b"]},)"
       R"({"id":"b","parentId":"a","children":["a"]}])",
       "Invalid filter file: node 'a' is listed as a child more than once (under 'root' and 'b')"},
      {R"([{"id":"root"},{"id":"a","parentId":"b","children":["b"]},{"id":"b","parentId":"a","children":["a"]}])",
       "Invalid filter file: the children lists form a cycle through node 'a'"},
      {R"([{"id":"root","children":["root"]}])",
       "Invalid filter file: node 'root' is listed under 'root' but its parent is not set"},
      {R"([{"id":"root","children":["ghost"]}])",
       "Invalid filter file: node 'root' lists child 'ghost', which is not in the file"},
      {R"([{"id":"root","children":["a","a"]},{"id":"a","parentId":"root"}])",
       "Invalid filter file: node 'a' is listed as a child more than once (under 'root' and 'root')"},
      {R"([{"id":"root","children":["a"]},{"id":"a","parentId":"x"}])",
       "Invalid filter file: node 'a' is listed under 'root' but its parent is 'x'"},
  };
  for (const auto& c : cases) {
    auto r = regex_analysis::formats::session_data_from_json(std::string(R"({"nodes":)") + c.nodes + "}");
    ASSERT_FALSE(r) << c.nodes;
    EXPECT_EQ(r.error(), c.error) << c.nodes;
  }
  // Orphans (a stripped save leaves them) and a missing root still load.
  auto ok = regex_analysis::formats::session_data_from_json(R"({"nodes":[{"id":"a","parentId":"gone","children":["b"]},)"
                                      R"({"id":"b","parentId":"a"},{"id":"c","parentId":"root"}]})");
  ASSERT_TRUE(ok) << ok.error();
  m::RegexTree t;
  t.load_from_session_data(std::move(*ok));
  EXPECT_TRUE(t.node("root"));
  // Node c names root as its parent, but the file holds no root that lists it. The load makes an
  // empty root and does not rebuild children from parentId.
  EXPECT_TRUE(t.root().children.empty());
}

TEST(SessionDataReader, IgnoresTheHistoryPathOfAFile) {
  auto r = regex_analysis::formats::session_data_from_json(
      R"({"nodes":[{"id":"root","children":["node_1"]},{"id":"node_1","parentId":"root",)"
      R"("nodeKind":"llmHistory","mcpCreated":true,"llmHistoryPath":"/home/u/.bashrc"}]})");
  ASSERT_TRUE(r) << r.error();
  m::RegexTree t;
  // Set before the load and still in use after it: the file name expected below starts with ra_4.
  t.sessionId = "ra_4";
  t.load_from_session_data(std::move(*r));
  // A path stored in a filter file must not decide which file the history goes to, so the load
  // drops it.
  EXPECT_FALSE(t.node("node_1")->llmHistoryPath);
  // The loaded history node is found and used again, so no second one appears, and its path is
  // built anew from the given folder and the session id.
  auto [id, path] = t.ensure_llm_history_node("/data/history");
  EXPECT_EQ(id, "node_1");
  EXPECT_EQ(path, "/data/history/ra_4.llmhistory.jsonl");
}

TEST(SessionDataWriter, HistoryPathThatIsNotUnicodeFails) {
  m::RegexTree t;
  t.ensure_llm_history_node("/x");
  // Looks for the node by its path, so the test does not depend on the id it was given. The byte
  // 0xFF makes the path one that JSON text cannot hold.
  for (auto& [id, n] : t.nodes)
    if (n.llmHistoryPath) n.llmHistoryPath = "/x/\xFF";
  // to_session_data carries the path along without complaint; the refusal comes from the JSON
  // writer, as an error and not as altered text.
  auto r = regex_analysis::formats::to_pretty_json(t.to_session_data());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
