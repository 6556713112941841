#include <unistd.h>

#include <atomic>
#include <thread>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "commands/guarded_file_commands.hpp"
#include "files_fixture.hpp"

namespace files_test {
namespace {

using Guard = FilesFixture;

TEST_F(Guard, RefusesRelativeAndOutsidePathsWithTheirTexts) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::string rel_tail = "; pass an absolute path under the report or spill directory.";
  const Case cases[] = {
      // Relative paths are refused whatever their extension.
      {"notes.bin", "Refusing to write a relative path (\"notes.bin\")" + rel_tail},
      {"out\\x.csv", "Refusing to write a relative path (\"out\\\\x.csv\")" + rel_tail},
      {"a \"b\".txt", "Refusing to write a relative path (\"a \\\"b\\\".txt\")" + rel_tail},
      {"", "Refusing to write a relative path (\"\")" + rel_tail},
      {tmp.string() + std::string("/a\0/../b", 8),
       "Refusing to write a path that holds a NUL character (\"" + tmp.string() + "/a\\0/../b\")."},
      // Outside every trusted folder, documents included.
      {(outside / "x.bin").string(), outside_refusal((outside / "x.bin").string())},
      {(outside / "x.TXT").string(), outside_refusal((outside / "x.TXT").string())},
      // Judged by the normalised form.
      {(reports / "../outside/./x.csv").string(), outside_refusal((outside / "x.csv").string())},
      // Folder names compare case-sensitively.
      {(root / "Reports/x.csv").string(), outside_refusal((root / "Reports/x.csv").string())},
      // Only the folder, not a longer name that starts like it.
      {reports.string() + "-old/x.csv", outside_refusal(reports.string() + "-old/x.csv")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_err("write_text_file", {{"path", c.path}, {"content", "x"}}), c.error) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(command_layer::write_guard::check_read(std::string("/r/a\0b", 6), vouched()).error(),
            "Refusing to read a path that holds a NUL character (\"/r/a\\0b\").");
}

TEST_F(Guard, WritesUnderEveryKindOfRoot) {
  const fs::path targets[] = {reports / "table.csv", reports / "a/../data.bin", tmp / "scratch.bin",
                              dir / "notes.bin"};
  for (const auto& t : targets) {
    EXPECT_EQ(call_ok("write_text_file", {{"path", t.string()}, {"content", "héllo\n"}}), Json(nullptr));
    EXPECT_EQ(read_file(t.lexically_normal()), "héllo\n") << t;
  }
  // An existing file is truncated, not appended to.
  call_ok("write_text_file", {{"path", (reports / "table.csv").string()}, {"content", "ab"}});
  EXPECT_EQ(read_file(reports / "table.csv"), "ab");
  // No folders are created.
  EXPECT_EQ(call_err("write_text_file", {{"path", (reports / "new/x.csv").string()}, {"content", ""}}),
            "Failed to write text file: " + (reports / "new/x.csv").string() + ": No such file or directory (os error 2)");
  // The spill folder of the preferences is trusted too, and it is read anew.
  write_file(prefs_file(), R"({"data": {"spillDirectory": ")" + outside.string() + R"(", "reportDirectory": 5}})");
  EXPECT_EQ(call_ok("write_text_file", {{"path", (outside / "s.bin").string()}, {"content", "s"}}), Json(nullptr));
  EXPECT_EQ(call_err("write_text_file", {{"path", (reports / "r.bin").string()}, {"content", "r"}}),
            "Refusing to write outside the trusted directories. Target: " + (reports / "r.bin").string() +
                "\nTrusted roots: " + outside.string() + ", " + dir.string() + ", " +
                (home / "Documents/Sablemoor Reports").string() + ", " + tmp.string());
}

TEST_F(Guard, SymbolicLinksCannotLeadOutOfARoot) {
  fs::create_directory_symlink(outside, reports / "link");
  const std::string through = (reports / "link/x.txt").string();
  EXPECT_EQ(call_err("write_text_file", {{"path", through}, {"content", "x"}}),
            outside_refusal(through + " (resolves to " + (outside / "x.txt").string() + ")"));

  // A link as the file itself: to an existing file outside...
  write_file(outside / "victim.txt", "keep");
  fs::create_symlink(outside / "victim.txt", reports / "f.txt");
  EXPECT_EQ(call_err("write_text_file", {{"path", (reports / "f.txt").string()}, {"content", "x"}}),
            outside_refusal((reports / "f.txt").string() + " (resolves to " +
                            (outside / "victim.txt").string() + ")"));
  // ...or dangling: the link is refused, naming it, and not followed.
  fs::create_symlink(outside / "new.txt", reports / "g.txt");
  EXPECT_EQ(call_err("write_text_file", {{"path", (reports / "g.txt").string()}, {"content", "x"}}),
            "Failed to write text file: " + (reports / "g.txt").string() + ": " + (reports / "g.txt").string() +
                " is a symbolic link");
  EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(outside / "x.txt"));

  // A link that stays inside the trusted folders is fine.
  fs::create_directories(tmp / "inner");
  fs::create_directory_symlink(tmp / "inner", reports / "to-tmp");
  EXPECT_EQ(call_ok("write_text_file", {{"path", (reports / "to-tmp/ok.bin").string()}, {"content", "y"}}),
            Json(nullptr));
  EXPECT_EQ(read_file(tmp / "inner/ok.bin"), "y");
}

// A link at the name that leads to a file inside the trusted folders (the
// preferences, say) passes the folder check, and is still never written
// through: the text write and the copy of a report's Save As refuse it,
// naming it, and its target keeps its bytes.
TEST_F(Guard, ALinkAtTheNameIsRefusedWhereverItLeads) {
  write_file(reports / "prefs.tvpref", "settings");
  write_file(reports / "report.pdf", "%PDF");
  fs::create_symlink(reports / "prefs.tvpref", reports / "saved.txt");
  const std::string link = (reports / "saved.txt").string();
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"write_text_file", {{"path", link}, {"content", "x"}},
       "Failed to write text file: " + link + ": " + link + " is a symbolic link"},
      {"copy_file", {{"srcPath", (reports / "report.pdf").string()}, {"dstPath", link}},
       "Failed to copy file: " + link + " is a symbolic link"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_err(c.command, c.args), c.error) << c.command;
    EXPECT_EQ(read_file(reports / "prefs.tvpref"), "settings") << c.command;
    EXPECT_TRUE(fs::is_symlink(reports / "saved.txt")) << c.command;
  }
}

TEST_F(Guard, AHardLinkAtTheTargetIsReplacedNotWrittenThrough) {
  write_file(outside / "victim.txt", "keep");
  fs::create_hard_link(outside / "victim.txt", reports / "h.txt");
  fs::permissions(reports / "h.txt", fs::perms(0640));
  EXPECT_EQ(call_ok("write_text_file", {{"path", (reports / "h.txt").string()}, {"content", "new"}}), Json(nullptr));
  EXPECT_EQ(read_file(reports / "h.txt"), "new");
  EXPECT_EQ(read_file(outside / "victim.txt"), "keep");
  EXPECT_EQ(fs::hard_link_count(outside / "victim.txt"), 1u);
  // The replaced file keeps the permission bits it had, and nothing is left beside it.
  EXPECT_EQ(fs::status(reports / "h.txt").permissions() & fs::perms::all, fs::perms(0640));
  for (const auto& e : fs::directory_iterator(reports))
    EXPECT_FALSE(e.path().string().ends_with(".tv-tmp")) << e.path();
}

TEST_F(Guard, APickCountsOnlyInTheSharedStateThatRecordedIt) {
  const std::string target = (outside / "export.csv").string();
  command_layer::SharedState other;
  command_layer::write_guard::vouched_of(other).record_dialog_pick(target, command_layer::write_guard::Pick::Save);
  EXPECT_EQ(call_err("write_text_file", {{"path", target}, {"content", "x"}}), outside_refusal(target));
  EXPECT_TRUE(command_layer::write_guard::check_write(target, command_layer::write_guard::vouched_of(other)));
  vouched().record_dialog_pick(target, command_layer::write_guard::Pick::Save);
  EXPECT_EQ(call_ok("write_text_file", {{"path", target}, {"content", "x"}}), Json(nullptr));
}

TEST_F(Guard, SaveDialogPicksAllowDocumentsOutsideTheRoots) {
  vouched().record_dialog_pick((outside / "export").string(), command_layer::write_guard::Pick::Save);
  vouched().record_dialog_pick((outside / "opened.csv").string(), command_layer::write_guard::Pick::Open);
  struct Case {
    fs::path target;
    bool allowed;
  };
  const Case cases[] = {
      {outside / "export", false},       // no document extension
      {outside / "export.csv", true},    // the interface appended ".csv"
      {outside / "export.HTML", true},
      {outside / "export.bin", false},
      {outside / "export.x.csv", false},
      {outside / "other.csv", false},
      {outside / "opened.csv", false},   // picked to be read, not written
  };
  for (const auto& c : cases) {
    auto r = registry.call("write_text_file", {{"path", c.target.string()}, {"content", "t"}});
    EXPECT_EQ(r.has_value(), c.allowed) << c.target;
    if (!r) {
      EXPECT_EQ(r.error(), outside_refusal(c.target.string()));
    }
  }
}

TEST_F(Guard, ContentOverTheCapIsRefusedBeforeTheGuard) {
  std::string big(104857601, 'x');
  EXPECT_EQ(call_err("write_text_file", {{"path", "relative.bin"}, {"content", std::move(big)}}),
            "Refusing to write 104857601 bytes (cap 104857600 bytes / 100 MiB).");
}

// A thread swaps a trusted folder for a link to a folder outside and back
// while the guarded write roads write into it: a write either lands in the
// trusted folder or is refused, and no temporary stays behind anywhere.
TEST_F(Guard, AFolderSwappedForALinkDuringWritesLeadsNoWriteOut) {
  namespace wg = command_layer::write_guard;
  const fs::path real = tmp / "work";
  const fs::path away = tmp / "work.away";
  fs::create_directories(real);
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    while (!done) {
      if (::rename(real.c_str(), away.c_str()) != 0) continue;
      ::symlink(outside.c_str(), real.c_str());
      ::usleep(200);
      ::unlink(real.c_str());
      ::rename(away.c_str(), real.c_str());
      ::usleep(200);
    }
  });
  int written = 0;
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    // The interface's text write, and an agent's session save (the guard,
    // then the write of the checked path).
    if (commands::file_commands::write_text_file(vouched(), (real / ("t" + n + ".bin")).string(), "t")) ++written;
    if (auto g = wg::check_write((real / ("s" + n + ".tvfilter")).string(), vouched()); g)
      if (wg::write_checked(*g, "s", true)) ++written;
  }
  done = true;
  flipper.join();
  EXPECT_GT(written, 0);
  std::vector<std::string> out, temps;
  for (const auto& root : {outside, tmp})
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (root == outside) out.push_back(e.path().string());
      if (e.path().string().ends_with(".tv-tmp")) temps.push_back(e.path().string());
    }
  EXPECT_EQ(out, std::vector<std::string>{});
  EXPECT_EQ(temps, std::vector<std::string>{});
}

}  // namespace
}  // namespace files_test
