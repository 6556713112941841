// Filter files and workspace files: extension rules and their texts, the
// saved state, a stripped save without agent-made subtrees, the refused
// save that leaves the file path alone, the capped reads and the event.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>

#include "command_layer/chosen_files.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "commands_fixture.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "util/os_error.hpp"

namespace racmd_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilterFiles : public CommandsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_1")");
    add("root", "a");  // node_1
  }
  std::string add(const std::string& parent, const std::string& pattern) {
    return answer("ra_add_node", {{"sessionId", "ra_1"}, {"parentId", parent}, {"pattern", pattern},
                                  {"replacement", ""}, {"searchType", "pcre2"}});
  }
  std::optional<std::string> file_path() {
    return with_tree("ra_1", [](auto& t) { return t.sessionFilePath; });
  }
  std::string save(const fs::path& p, Json strip = nullptr) {
    return answer("ra_save", {{"sessionId", "ra_1"}, {"filePath", p.string()}, {"stripAiNodes", strip}});
  }
};

TEST_F(FilterFiles, RefusedSaveWritesNothingAndKeepsPathAndDirtiness) {
  ASSERT_TRUE(dirty("ra_1"));
  for (const char* name : {"x.json", "noext", ".tvfilter"}) {
    const fs::path p = tmp() / name;
    EXPECT_EQ(save(p), fmt::format("error: ra_save target must end in .tvfilter (got \"{}\")", p.string()));
    EXPECT_FALSE(fs::exists(p));
  }
  EXPECT_EQ(file_path(), std::nullopt);
  EXPECT_TRUE(dirty("ra_1"));
  // A failed write (the parent is a file) does not set the path either.
  std::ofstream(tmp() / "plain") << "x";
  EXPECT_EQ(save(tmp() / "plain" / "a.tvfilter"),
            "error: Cannot write " + (tmp() / "plain" / "a.tvfilter").string() + ": Not a directory (os error 20)");
  EXPECT_EQ(file_path(), std::nullopt);

  const fs::path good = tmp() / "S.TvSession";
  EXPECT_EQ(save(good), "null");
  EXPECT_EQ(file_path(), good.string());
  EXPECT_FALSE(dirty("ra_1"));
  EXPECT_NE(slurp(good).find("\"sessionFilePath\": \"" + good.string() + "\""), std::string::npos);
}

TEST_F(FilterFiles, StrippedSaveLeavesOutAgentSubtreesAndKeepsDirtiness) {
  add("node_1", "b");   // node_2, agent-made
  add("node_2", "c");   // node_3, below it
  add("root", "d");     // node_4, agent-made
  with_tree("ra_1", [](auto& t) {
    t.node("node_2")->mcpCreated = true;
    t.node("node_4")->mcpCreated = true;
    return 0;
  });
  const fs::path p = tmp() / "s.tvfilter";
  EXPECT_EQ(save(p, true), "null");
  EXPECT_TRUE(dirty("ra_1"));
  const Json saved = Json::parse(slurp(p));
  std::vector<std::string> ids;
  for (const auto& n : saved["nodes"]) {
    ids.push_back(n["id"]);
    for (const auto& c : n["children"]) EXPECT_TRUE(c == "node_1") << c;
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"node_1", "root"}));
  // The stripped file loads back as a whole tree (a copy of it: the file
  // itself is the first session's).
  const fs::path copy = tmp() / "copy.tvfilter";
  fs::copy_file(p, copy);
  EXPECT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_2")");
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_2"}, {"filePath", copy.string()}}), "null");
  EXPECT_EQ(call("ra_get_tree", {{"sessionId", "ra_2"}})->size(), 2u);
}

// A filter file belongs to one open session: a second session is refused
// binding to it by save or load, under any spelling of its path, and the
// file keeps its bytes; a copy of a session is bound to nothing, and the
// file is free again once its session is gone.
TEST_F(FilterFiles, AFilterFileBelongsToOneOpenSession) {
  const fs::path file = tmp() / "shared.tvfilter";
  ASSERT_EQ(save(file), "null");
  const std::string bytes = slurp(file);
  ASSERT_EQ(answer("ra_create_session", {{"fileId", "g"}}), R"("ra_2")");
  fs::create_directories(tmp() / "sub");
  fs::create_symlink(tmp(), tmp() / "alias");
  auto refused = [](const fs::path& path, const char* holder) {
    return fmt::format(
        "error: Filter file {} is already used by session {}. A filter file belongs to one open session: choose "
        "another file.",
        path.string(), holder);
  };
  for (const fs::path& spelling : {file, tmp() / "sub" / ".." / "shared.tvfilter", tmp() / "alias" / "shared.tvfilter"}) {
    for (const char* command : {"ra_save", "ra_load"}) {
      EXPECT_EQ(answer(command, {{"sessionId", "ra_2"}, {"filePath", spelling.string()}}),
                refused(spelling, "ra_1"))
          << command << " " << spelling;
    }
  }
  EXPECT_EQ(slurp(file), bytes);
  EXPECT_EQ(with_tree("ra_2", [](auto& t) { return t.sessionFilePath; }), std::nullopt);
  // Its own session saves and loads it again.
  EXPECT_EQ(save(file), "null");
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", file.string()}}), "null");

  ASSERT_EQ(answer("ra_clone_session", {{"sessionId", "ra_1"}}), R"("ra_3")");
  EXPECT_EQ(with_tree("ra_3", [](auto& t) { return t.sessionFilePath; }), std::nullopt);
  EXPECT_EQ(answer("ra_save", {{"sessionId", "ra_3"}, {"filePath", file.string()}}),
            refused(file, "ra_1"));

  ASSERT_EQ(answer("ra_remove_session", {{"sessionId", "ra_1"}}), "null");
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_2"}, {"filePath", file.string()}}), "null");
  EXPECT_EQ(answer("ra_save", {{"sessionId", "ra_3"}, {"filePath", file.string()}}), refused(file, "ra_2"));
}

TEST_F(FilterFiles, LoadChecksExtensionSizeAndText) {
  const fs::path good = tmp() / "t.tvfilter";
  ASSERT_EQ(save(good), "null");
  const fs::path json = tmp() / "t.json";
  fs::copy_file(good, json);
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", json.string()}}),
            fmt::format("error: ra_load source must end in .tvfilter (got \"{}\")", json.string()));
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", (tmp() / "none.tvfilter").string()}}),
            "error: Read error: No such file or directory (os error 2)");
  const fs::path big = tmp() / "big.tvfilter";
  fs::resize_file((std::ofstream(big), big), 16'777'217);
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", big.string()}}),
            "error: Filter file too large: 16777217 bytes (cap 16777216 bytes / 16 MiB).");
  const fs::path bad = tmp() / "bad.tvfilter";
  std::ofstream(bad) << "{\n  nope";
  const std::string parse = answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", bad.string()}});
  EXPECT_EQ(parse.rfind(fmt::format("error: Failed to parse session file '{}': ", bad.string()), 0), 0u) << parse;
  EXPECT_NE(parse.find("line 2 column"), std::string::npos) << parse;
  EXPECT_TRUE(parse.ends_with("(the file may have been saved by a different Sablemoor version, hand-edited, or "
                              "truncated)"));
  EXPECT_TRUE(events.events().empty());

  // A load from another place: the path is the one loaded, the session clean.
  add("root", "z");
  ASSERT_TRUE(dirty("ra_1"));
  const fs::path moved = tmp() / "moved.TVFILTER";
  fs::copy_file(good, moved);
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", moved.string()}}), "null");
  EXPECT_FALSE(dirty("ra_1"));
  EXPECT_EQ(file_path(), moved.string());
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0].name, "session://loaded");
  EXPECT_EQ(events.events()[0].payload, Json("ra_1"));
}

TEST_F(FilterFiles, AFileThatStartsWithAByteOrderMarkLoads) {
  add("root", "marked");
  const fs::path plain = tmp() / "plain.tvfilter";
  ASSERT_EQ(save(plain), "null");
  const fs::path marked = tmp() / "marked.tvfilter";
  std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" << slurp(plain);
  EXPECT_EQ(answer("ra_create_session", {{"fileId", "f"}}), R"("ra_2")");
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_2"}, {"filePath", marked.string()}}), "null");
  EXPECT_EQ(call("ra_get_tree", {{"sessionId", "ra_2"}})->size(), call("ra_get_tree", {{"sessionId", "ra_1"}})->size());
  // Only a mark that starts the file is taken for one.
  const fs::path inside = tmp() / "inside.tvfilter";
  std::ofstream(inside, std::ios::binary) << " \xEF\xBB\xBF" << slurp(plain);
  const std::string refused = answer("ra_load", {{"sessionId", "ra_2"}, {"filePath", inside.string()}});
  EXPECT_TRUE(refused.starts_with("error: Failed to parse session file")) << refused;
}

// Callers that word a failed read their own way (the agent tools name the
// file) ask its kind and detail; the message stays the plain reader's.
TEST_F(FilterFiles, ACappedReadGivesItsKindBesideItsText) {
  using regex_analysis::commands::read_text_capped;
  using regex_analysis::commands::read_text_file_capped;
  using Kind = regex_analysis::commands::TextReadError::Kind;
  const fs::path big = tmp() / "big.tvfilter";
  std::ofstream(big) << "x";
  fs::resize_file(big, regex_analysis::commands::kTextFileCap + 1);
  const fs::path bad = tmp() / "bad.tvfilter";
  std::ofstream(bad, std::ios::binary) << "a\xFF";
  const fs::path good = tmp() / "good.tvfilter";
  std::ofstream(good) << "ok";
  struct Case {
    fs::path path;
    Kind kind;
    std::string detail;
  } cases[] = {
      {tmp() / "none.tvfilter", Kind::Read, util::os_error(ENOENT)},
      {tmp(), Kind::Read, util::os_error(EISDIR)},
      {bad, Kind::Read, "stream did not contain valid UTF-8"},
      {big, Kind::TooLarge, fmt::format("big {} cap {}", regex_analysis::commands::kTextFileCap + 1,
                                        regex_analysis::commands::kTextFileCap)},
  };
  for (const auto& c : cases) {
    auto read = read_text_file_capped(c.path.string(), "big {} cap {}");
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().kind, c.kind) << c.path;
    EXPECT_EQ(read.error().detail, c.detail) << c.path;
    const std::string text = c.kind == Kind::Read ? "Read error: " + c.detail : c.detail;
    EXPECT_EQ(read.error().text(), text) << c.path;
    EXPECT_EQ(read_text_capped(c.path.string(), "big {} cap {}").error(), text) << c.path;
  }
  EXPECT_EQ(read_text_file_capped(good.string(), "big {} cap {}"), "ok");
}

TEST_F(FilterFiles, WorkspaceFiles) {
  const fs::path ws = tmp() / "w.tvworkspace";
  const std::string cap(16'777'216, 'x');
  EXPECT_EQ(answer("ra_save_batch_workspace", {{"filePath", ws.string()}, {"json", cap}}), "null");
  EXPECT_EQ(fs::file_size(ws), 16'777'216u);
  EXPECT_EQ(answer("ra_save_batch_workspace", {{"filePath", ws.string()}, {"json", cap + "x"}}),
            "error: Workspace JSON too large: 16777217 bytes (cap 16777216 bytes / 16 MiB).");
  const fs::path js = tmp() / "w.json";
  EXPECT_EQ(answer("ra_save_batch_workspace", {{"filePath", js.string()}, {"json", cap + "x"}}),
            fmt::format("error: ra_save_batch_workspace target must end in .tvworkspace (got \"{}\")", js.string()));
  const fs::path legacy = tmp() / "w.tvbatch";
  EXPECT_EQ(answer("ra_save_batch_workspace", {{"filePath", legacy.string()}, {"json", "{\"v\":2}"}}), "null");
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", legacy.string()}}), R"("{\"v\":2}")");
  auto r = call("ra_load_batch_workspace", {{"filePath", ws.string()}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get<std::string>().size(), 16'777'216u);
  std::ofstream(ws, std::ios::app) << "y";
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", ws.string()}}),
            "error: Workspace file too large: 16777217 bytes (cap 16777216 bytes / 16 MiB).");
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", (tmp() / "missing.tvworkspace").string()}}),
            "error: Read error: No such file or directory (os error 2)");
  std::ofstream(js) << "{}";
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", js.string()}}),
            fmt::format("error: ra_load_batch_workspace source must end in .tvworkspace (got \"{}\")", js.string()));
  std::ofstream(tmp() / "bin.tvworkspace") << "\xff\xfe";
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", (tmp() / "bin.tvworkspace").string()}}),
            "error: Read error: stream did not contain valid UTF-8");
}

// A link planted at the name of a save, to a file of the user's or to
// nothing: the save is refused naming the link, and neither the link's
// target nor the link changes.
TEST_F(FilterFiles, SavesNeverWriteThroughALinkAtTheirName) {
  const fs::path victim = tmp() / "bashrc";
  std::ofstream(victim) << "keep";
  struct Case {
    const char* command;
    const char* name;
    fs::path points_to;
  };
  const Case cases[] = {
      {"ra_save", "innocent.tvfilter", victim},
      {"ra_save", "dangling.tvfilter", tmp() / "new.tvfilter"},
      {"ra_save_batch_workspace", "innocent.tvworkspace", victim},
      {"ra_save_batch_workspace", "dangling.tvworkspace", tmp() / "new.tvworkspace"},
  };
  for (const auto& c : cases) {
    const fs::path link = tmp() / c.name;
    fs::create_symlink(c.points_to, link);
    const std::string got = std::string_view(c.command) == "ra_save"
                                ? save(link)
                                : answer(c.command, {{"filePath", link.string()}, {"json", "{\"version\":2}"}});
    EXPECT_EQ(got, fmt::format("error: Cannot write {}: {} is a symbolic link", link.string(), link.string()))
        << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(fs::read_symlink(link), c.points_to) << c.name;
  }
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_FALSE(fs::exists(tmp() / "new.tvfilter"));
  EXPECT_FALSE(fs::exists(tmp() / "new.tvworkspace"));
  EXPECT_EQ(file_path(), std::nullopt);
}

// The list of chosen files as something that is no list: a FIFO (which
// would hold a plain read forever), a link to an endless device, a folder.
// The save is written and answered at once with a warning naming the list;
// a load and a save after it are answered too.
TEST_F(FilterFiles, AListOfChosenFilesThatCannotBeKeptIsAWarningBesideTheSave) {
  const fs::path list = tmp() / "prefs" / "chosen-files.json";
  struct Case {
    const char* kind;
    std::function<void()> plant;
    std::string reason;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, "not a regular file"},
      {"device", [&] { fs::create_symlink("/dev/zero", list); }, "not a regular file"},
      {"folder", [&] { fs::create_directories(list); }, "not a regular file"},
  };
  fs::create_directories(list.parent_path());
  for (const auto& c : cases) {
    fs::remove_all(list);
    c.plant();
    const fs::path ws = tmp() / fmt::format("{}.tvworkspace", c.kind);
    const auto started = std::chrono::steady_clock::now();
    auto saved = call("ra_save_batch_workspace", {{"filePath", ws.string()}, {"json", "{\"version\":2}"}});
    auto filter = call("ra_save", {{"sessionId", "ra_1"}, {"filePath", (tmp() / fmt::format("{}.tvfilter", c.kind)).string()}});
    auto loaded = call("ra_load_batch_workspace", {{"filePath", ws.string()}});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1)) << c.kind;
    const Json warned = {{"warning", fmt::format("The list of chosen files {} could not be read: {}", list.string(), c.reason)}};
    ASSERT_TRUE(saved) << c.kind << ": " << saved.error();
    EXPECT_EQ(*saved, warned) << c.kind;
    ASSERT_TRUE(filter) << c.kind << ": " << filter.error();
    EXPECT_EQ(*filter, warned) << c.kind;
    EXPECT_EQ(slurp(ws), "{\"version\":2}") << c.kind;
    ASSERT_TRUE(loaded) << c.kind << ": " << loaded.error();
    EXPECT_EQ(*loaded, Json("{\"version\":2}")) << c.kind;
    // The list is left as it was.
    EXPECT_EQ(fs::is_symlink(list), std::string_view(c.kind) == "device") << c.kind;
  }
}

// A FIFO without a writer or an endless device named as a filter or
// workspace file: refused at once, so the command and the ones after it are
// answered.
TEST_F(FilterFiles, FifosAndDevicesAreRefusedBeforeReading) {
  const fs::path fifo_filter = tmp() / "p.tvfilter";
  const fs::path fifo_ws = tmp() / "p.tvworkspace";
  const fs::path zero_filter = tmp() / "z.tvfilter";
  ASSERT_EQ(::mkfifo(fifo_filter.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifo_ws.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero_filter);
  const std::string refused = "error: Read error: not a regular file";
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", fifo_filter.string()}}), refused);
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", zero_filter.string()}}), refused);
  EXPECT_EQ(answer("ra_load_batch_workspace", {{"filePath", fifo_ws.string()}}), refused);
  // A folder keeps the system's own words.
  fs::create_directory(tmp() / "d.tvfilter");
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", (tmp() / "d.tvfilter").string()}}),
            "error: Read error: Is a directory (os error 21)");
  // The session is as it was, and the next command is answered.
  EXPECT_EQ(file_path(), std::nullopt);
  EXPECT_EQ(call("ra_get_tree", {{"sessionId", "ra_1"}})->size(), 2u);
}

TEST_F(FilterFiles, ATreeTooDeepToReadBackIsNotSavedAndTheDeepestThatFitsLoadsBack) {
  // Actions put in place without the edit commands (which refuse them).
  auto nest = [](int levels) {
    regex_analysis::model::MappingAction a;
    a.id = "a0";
    a.actionType = regex_analysis::model::ActionType::toUpper;
    for (int i = 1; i <= levels; ++i) {
      regex_analysis::model::MappingAction outer;
      outer.id = "a" + std::to_string(i);
      outer.actionType = regex_analysis::model::ActionType::conditional;
      outer.params.trueActions = std::vector{a};
      a = outer;
    }
    return std::vector{a};
  };
  const fs::path p = tmp() / "deep.tvfilter";
  int fits = 0;
  for (int levels = 1; levels < 100; ++levels) {
    with_tree("ra_1", [&](auto& t) {
      t.node("node_1")->mappingActions = nest(levels);
      return 0;
    });
    const std::string r = save(p);
    if (r != "null") {
      EXPECT_EQ(r, "error: Serialization error: the filter file nests deeper than 128 levels") << levels;
      break;
    }
    fits = levels;
    // What was saved loads back.
    EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", p.string()}}), "null") << levels;
  }
  EXPECT_GT(fits, 10);
  EXPECT_LT(fits, 99);
  // The refused save left the last good file.
  EXPECT_EQ(answer("ra_load", {{"sessionId", "ra_1"}, {"filePath", p.string()}}), "null");
  // The edit commands refuse the same depth before it is in the tree.
  Json actions = Json::parse(slurp(p))["nodes"][1]["mappingActions"];
  EXPECT_EQ(answer("ra_set_actions", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}, {"actions", actions}}), "null");
  Json deeper = Json::array({{{"id", "top"}, {"captureGroup", 0}, {"actionType", "conditional"},
                              {"params", {{"trueActions", actions}}}}});
  EXPECT_EQ(answer("ra_set_actions", {{"sessionId", "ra_1"}, {"nodeId", "node_1"}, {"actions", deeper}}),
            "error: Actions nested too deeply to be saved: the filter file nests deeper than 128 levels");
}

TEST_F(FilterFiles, PathsMustBeAbsoluteAndWorkspacesAreReadOnlyFromTrustedFolders) {
  const struct {
    const char* command;
    Json args;
    std::string error;
  } refused[] = {
      {"ra_save", {{"sessionId", "ra_1"}, {"filePath", "rel/s.tvfilter"}},
       R"(error: ra_save needs an absolute path (got "rel/s.tvfilter"))"},
      {"ra_save", {{"sessionId", "ra_1"}, {"filePath", "s.tvfilter"}},
       R"(error: ra_save needs an absolute path (got "s.tvfilter"))"},
      {"ra_save_batch_workspace", {{"filePath", "w.tvworkspace"}, {"json", "{}"}},
       R"(error: ra_save_batch_workspace needs an absolute path (got "w.tvworkspace"))"},
      {"ra_load_batch_workspace", {{"filePath", "w.tvworkspace"}},
       R"(error: Refusing to read a relative path ("w.tvworkspace"); pass an absolute path under the report or )"
       "spill directory."},
  };
  for (const auto& c : refused) EXPECT_EQ(answer(c.command, c.args), c.error) << c.command;
  EXPECT_FALSE(fs::exists("s.tvfilter"));
  EXPECT_FALSE(fs::exists("w.tvworkspace"));
  EXPECT_EQ(file_path(), std::nullopt);

  // With the temporary folder elsewhere, a workspace file in our folder lies
  // outside every trusted folder: one written by someone else is not read,
  // one the user saved from the interface is, in this run and a later one.
  const fs::path foreign = tmp() / "foreign.tvworkspace";
  std::ofstream(foreign) << "secret";
  const fs::path saved_here = tmp() / "mine.tvworkspace";
  EXPECT_EQ(answer("ra_save_batch_workspace", {{"filePath", saved_here.string()}, {"json", "{\"rows\":[]}"}}), "null");
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  fs::create_directories(tmp() / "sys");
  ::setenv("TMPDIR", (tmp() / "sys").c_str(), 1);
  auto r = call("ra_load_batch_workspace", {{"filePath", foreign.string()}});
  auto mine = call("ra_load_batch_workspace", {{"filePath", saved_here.string()}});
  command_layer::SharedState later;
  auto reopened = command_layer::write_guard::check_user_read(
      saved_here.string(), command_layer::write_guard::vouched_of(later),
      command_layer::chosen_files::chosen_files_of(later));
  auto by_agent = command_layer::write_guard::check_read(saved_here.string(),
                                                         command_layer::write_guard::vouched_of(later));
  if (old_tmpdir) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Refusing to read outside the trusted directories: " + foreign.string() +
                           " is not in a folder this program trusts and was not chosen in a file dialog.");
  ASSERT_TRUE(mine) << mine.error();
  EXPECT_EQ(*mine, Json("{\"rows\":[]}"));
  EXPECT_TRUE(reopened) << reopened.error();
  EXPECT_FALSE(by_agent);  // an agent's road keeps to the trusted folders and this run's picks
}

}  // namespace
}  // namespace racmd_test
