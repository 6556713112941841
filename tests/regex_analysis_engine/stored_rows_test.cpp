// Rows of a run over a log on disk, which refer to their lines, read back as
// the very rows that the same run writes to its spill files when every node
// spills, for nodes that keep, rewrite, copy or widen their lines and for
// the children that search them.
#include <gtest/gtest.h>

#include "log_fixture.hpp"
#include "regex_analysis/engine/executor.hpp"
#include "regex_analysis/spill/spill_reader.hpp"

using namespace regex_analysis;
using namespace engine_test;
using model::RegexNode;
using model::RegexTree;

namespace {

// Plain, CRLF, invalid UTF-8, empty and non-ASCII lines, the last without
// a line break.
const char* kLog =
    "2024-01-01 INFO user=alice id=7 ok\n"
    "2024-01-01 WARN user=bob id=12 slow\r\n"
    "\n"
    "2024-01-02 ERROR user=c\xff" "d id=99 bad byte\n"
    "2024-01-02 INFO user=zoë id=5 ünïcode ✓\n"
    "2024-01-03 ERROR user=eve id=404 missing\n"
    "2024-01-03 INFO user=alice id=8 again";

RegexNode& add(RegexTree& tree, const std::string& id, const std::string& parent, const std::string& pattern,
               const std::string& tmpl = "") {
  RegexNode n = RegexNode::make(id, parent);
  n.searchPattern = pattern;
  n.replacePattern = tmpl;
  tree.node(parent)->children.push_back(id);
  tree.nodes.put(id, std::move(n));
  return *tree.node(id);
}

model::MappingAction prefix(std::uint32_t group, const std::string& text) {
  model::MappingAction a;
  a.id = "act_prefix";
  a.captureGroup = group;
  a.actionType = model::ActionType::prefix;
  a.params.text = text;
  return a;
}

struct Case {
  const char* name;
  void (*build)(RegexTree&);
};

const Case kCases[] = {
    {"groups kept", [](RegexTree& t) { add(t, "n", "root", R"(user=(\S+) id=(\d+))"); }},
    {"every line", [](RegexTree& t) { add(t, "n", "root", "^"); }},
    {"named groups", [](RegexTree& t) { add(t, "n", "root", R"((?<level>INFO|WARN|ERROR) user=(?<who>\S+))"); }},
    {"template", [](RegexTree& t) { add(t, "n", "root", R"(user=(\S+) id=(\d+))", "$2 for $1"); }},
    // A rewritten text as long as its line is still not the line.
    {"template of the line's length", [](RegexTree& t) { add(t, "n", "root", R"(^(\S+) (.*)$)", "$2 $1"); }},
    {"action", [](RegexTree& t) { add(t, "n", "root", R"(id=(\d+))").mappingActions = {prefix(1, "#")}; }},
    {"extra templates",
     [](RegexTree& t) { add(t, "n", "root", R"(user=(\S+))", "a:$1").extraReplacements = {"b:$1", "c:$1"}; }},
    {"context lines",
     [](RegexTree& t) { add(t, "n", "root", "ERROR").context = model::NodeContext{"", 1, 1, false}; }},
    {"joined context",
     [](RegexTree& t) { add(t, "n", "root", "WARN").context = model::NodeContext{" | ", 1, 2, true}; }},
    {"two patterns", [](RegexTree& t) { add(t, "n", "root", R"(user=(alice))").extraPatterns = {R"(id=(4\d+))"}; }},
    {"children of kept rows",
     [](RegexTree& t) {
       add(t, "n", "root", "user=");
       add(t, "c", "n", R"(id=(\d\d))");
       add(t, "d", "n", "alice").context = model::NodeContext{"", 1, 0, false};
     }},
    {"constrained children of kept rows",
     [](RegexTree& t) {
       add(t, "n", "root", "user=");
       add(t, "c", "n", "id=").range = model::NodeRange{1, 4};
       add(t, "d", "n", "user").window = model::NodeWindow{"WARN", "ERROR", 0, 1};
       auto& e = add(t, "e", "n", "ERROR");
       e.range = model::NodeRange{2, std::nullopt};
       e.context = model::NodeContext{" | ", 1, 1, true};
       auto& f = add(t, "f", "n", "alice|eve");
       f.window = model::NodeWindow{"bob", "", 1, std::nullopt};
       f.context = model::NodeContext{"", 2, 1, false};
     }},
    {"context from rewritten rows",
     [](RegexTree& t) {
       add(t, "n", "root", R"((\w+) user=(\S+))", "$2 $1");
       add(t, "c", "n", "ERROR").context = model::NodeContext{"", 1, 1, false};
       auto& d = add(t, "d", "n", "INFO");
       d.window = model::NodeWindow{"WARN", "", std::nullopt, std::nullopt};
       d.context = model::NodeContext{"/", 1, 0, true};
     }},
    {"children of rewritten rows",
     [](RegexTree& t) {
       add(t, "n", "root", R"((\w+) user=(\S+))", "$2 $1");
       add(t, "c", "n", R"(^(\S+) ERROR)", "<$1>");
     }},
};

// The rows as their compact record texts, which a failure prints readably.
std::string records(const std::vector<model::ResultLine>& rows) {
  auto json = model::result_lines_to_json(rows);
  return json ? *json : json.error();
}

std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char ch : ascii) {
    out += ch;
    out += '\0';
  }
  return out;
}

TEST(StoredRows, RowsReferringToTheLogReadBackAsTheRowsTheRunSpills) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "spill");
  // Logs whose searches drop or transcode a byte-order mark keep their texts.
  const std::vector<std::filesystem::path> logs = {
      dir.write("stored.log", kLog), dir.write("bom.log", std::string("\xEF\xBB\xBF") + kLog),
      dir.write("utf16.log", utf16le("2024-01-01 INFO user=alice id=7 ok\n2024-01-03 ERROR user=eve id=404 x\n")),
      // UTF-16 whose second line, "中", is as long transcoded as its bytes are.
      dir.write("utf16-same-length.log", std::string("\xFF\xFEx\0\n\0\x2D\x4E\n\0", 10))};
  for (const auto& path : logs)
  for (const Case& c : kCases) {
    for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2}) {
      auto run = [&](bool spill) {
        RegexTree tree;
        tree.sessionId = spill ? "spilled" : "kept";
        if (spill) tree.spillConfig = model::SpillConfig{dir.path / "spill", 0};
        c.build(tree);
        tree.node("n")->searchType = type;
        auto buf = open_log(path);
        std::atomic<bool> cancel{false};
        regex_analysis::spill::LaunchLocks locks;
        auto stats = engine::run_from_node(tree, "root", buf, path, cancel, [](std::string) {},
                                             {.max_workers = 1, .launch_locks = &locks});
        EXPECT_TRUE(stats) << c.name << ": " << stats.error();
        return tree;
      };
      const RegexTree kept = run(false);
      const RegexTree spilled = run(true);
      for (const auto& [id, node] : spilled.nodes) {
        if (id == spilled.rootId) continue;
        SCOPED_TRACE(std::string(c.name) + ", node " + id + ", type " + std::to_string(static_cast<int>(type)) + ", " +
                     path.filename().string());
        const model::RegexNode& k = *kept.node(id);
        ASSERT_FALSE(k.spill);
        if (!node.spill) {  // a node without rows spills nothing
          EXPECT_TRUE(k.rows().empty());
          EXPECT_NE(path, logs[0]);
          continue;
        }
        auto back = spill::load_fully(node.spill->rows_file);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(records(k.rows().to_vector()), records(*back));
        EXPECT_EQ(k.state, node.state);
        EXPECT_EQ(k.captureMaxText, node.captureMaxText);
      }
    }
  }
}

// A top-level node that rewrites its rows keeps the alias of each row's
// whole line, "a.0", as the line's text by the one text rule, whatever the
// search type, its rows kept in memory.
TEST(StoredRows, TheAliasOfARewrittenRowsLineIsTheLinesText) {
  TempDir dir;
  const auto path = dir.write("alias.log", kLog);
  const std::vector<std::string> texts = {"2024-01-01 INFO user=alice id=7 ok",
                                          "2024-01-01 WARN user=bob id=12 slow",
                                          "",
                                          "2024-01-02 ERROR user=c\xEF\xBF\xBD" "d id=99 bad byte",
                                          "2024-01-02 INFO user=zoë id=5 ünïcode ✓",
                                          "2024-01-03 ERROR user=eve id=404 missing",
                                          "2024-01-03 INFO user=alice id=8 again"};
  for (auto type : {model::SearchType::pcre2, model::SearchType::ripGrep, model::SearchType::ripGrepPcre2})
    for (const char* tmpl : {"$2 for $1", ""}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(type)) + " " + tmpl);
      RegexTree tree;
      auto& n = add(tree, "n", "root", R"(user=(\S+) id=(\d+))", tmpl);
      n.searchType = type;
      if (!*tmpl) n.mappingActions = {prefix(2, "#")};
      auto buf = open_log(path);
      std::atomic<bool> cancel{false};
      regex_analysis::spill::LaunchLocks locks;
      auto stats = engine::run_from_node(tree, "root", buf, path, cancel, [](std::string) {},
                                         {.max_workers = 1, .launch_locks = &locks});
      ASSERT_TRUE(stats) << stats.error();
      const auto rows = tree.node("n")->rows().to_vector();
      ASSERT_GE(rows.size(), 5u);  // the built-in engine's raw bytes hold no match on line 3
      for (const auto& r : rows) {
        ASSERT_LT(r.lineNumber, texts.size());
        EXPECT_EQ(r.scopedCaptures.at("a.0"), texts[r.lineNumber]) << "line " << r.lineNumber;
        EXPECT_NE(r.displayText, texts[r.lineNumber]);
      }
    }
}

}  // namespace
