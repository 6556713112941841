// The set-up hook: the window steps per launch mode, the resource-folder
// lines, the removal of old temporary reports and the spill sweep.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "app/setup_hook.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "util/process_stamp.hpp"

namespace fs = std::filesystem;

namespace {

// Records the calls in the order they arrive, with the on-top argument folded into the name, so a
// single vector comparison checks the steps, their order and that value.
struct FakeWindow : shell::MainWindow {
  std::vector<std::string> calls;
  void show() override { calls.push_back("show"); }
  void unminimize() override { calls.push_back("unminimize"); }
  void set_always_on_top(bool on) override { calls.push_back(on ? "on-top" : "not-on-top"); }
  void focus() override { calls.push_back("focus"); }
  void hide() override { calls.push_back("hide"); }
};

// A scratch folder that also serves as TMPDIR and preferences folder.
struct Scratch {
  fs::path root;
  std::string old_tmp, old_prefs;
  Scratch() {
    // temp_directory_path reads TMPDIR, so the root has to be chosen before the variable is
    // redirected below. The process id and the test name keep runs and tests from sharing a
    // folder.
    root = fs::temp_directory_path() / ("sablemoor-hook-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run may have left a folder under a reused process id.
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "prefs");
    // An unset variable and an empty one are both saved as an empty string, so the destructor
    // unsets the variable in either case.
    old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    old_prefs = std::getenv("WOX_TV_PREFS_DIR") ? std::getenv("WOX_TV_PREFS_DIR") : "";
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    ::setenv("WOX_TV_PREFS_DIR", (root / "prefs").c_str(), 1);
  }
  // The environment is put back along with the removal. A TMPDIR left pointing into the deleted
  // root would break the next test that asks for the temporary folder.
  ~Scratch() {
    old_tmp.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", old_tmp.c_str(), 1);
    old_prefs.empty() ? ::unsetenv("WOX_TV_PREFS_DIR") : ::setenv("WOX_TV_PREFS_DIR", old_prefs.c_str(), 1);
    fs::remove_all(root);
  }
  // An output stream creates no folders, hence the parents first. The stream is a temporary, so
  // the text is flushed and the file closed when the statement ends.
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

// A file that cannot be opened reads as empty, so a comparison with the expected text also fails
// when the file has been deleted.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shell whose folder lookup and capability grant both succeed; tests replace the one they want
// to fail. The window is borrowed and may be null, while the folder is copied into the lambda,
// which outlives this call.
app::SetupShell shell_with(FakeWindow* w, fs::path resources) {
  app::SetupShell s;
  s.window = w;
  s.resource_dir = [resources]() -> std::expected<fs::path, std::string> { return resources; };
  s.grant_test_capability = []() -> std::expected<void, std::string> { return {}; };
  return s;
}

// Runs the hook once and returns what it wrote to stderr. A caller that needs the state to last
// over several runs passes its own; otherwise each run starts with a new one. The hook's result is
// handed out only on request.
std::string run_capturing(const app::SetupValues& v, app::SetupShell& s,
                          std::expected<void, std::string>* result = nullptr,
                          command_layer::SharedState* in = nullptr) {
  command_layer::SharedState own;
  command_layer::SharedState& state = in ? *in : own;
  ::testing::internal::CaptureStderr();
  auto r = app::run_setup_hook(v, state, s);
  // This call also ends the capture. GoogleTest allows one stderr capture at a time, so it has to
  // come before the next run.
  std::string err = ::testing::internal::GetCapturedStderr();
  if (result) *result = r;
  return err;
}

}  // namespace

// Headless wins over the port: with port 9000 and headless set, the window is only hidden. A
// normal launch leaves the window alone, and only a visible window in test mode goes through the
// four steps.
TEST(SetupHook, WindowStepsFollowTheLaunchMode) {
  Scratch scratch;
  const std::string pinned = "[test-mode] main window pinned always-on-top and focused\n";
  struct Case {
    std::optional<std::uint16_t> port;
    bool headless;
    std::vector<std::string> calls;
    bool pinned_line;
  } cases[] = {
      {std::nullopt, false, {}, false},
      {std::nullopt, true, {"hide"}, false},
      {9000, false, {"show", "unminimize", "on-top", "focus"}, true},
      {9000, true, {"hide"}, false},  // test mode with --batch: hidden, not pinned
  };
  for (auto& c : cases) {
    FakeWindow w;
    auto s = shell_with(&w, scratch.root);
    std::string err = run_capturing({c.port, 7447, c.headless, false}, s);
    EXPECT_EQ(w.calls, c.calls) << c.headless << " " << c.port.has_value();
    EXPECT_EQ(err.find(pinned) != std::string::npos, c.pinned_line) << err;
    // Checks the tag alone as well, so that no other test-mode line slips out when the window is
    // not pinned.
    EXPECT_EQ(err.find("[test-mode]") != std::string::npos, c.pinned_line) << err;
  }
  // Without a window the same hook writes the line and asks nothing.
  app::SetupShell no_window = shell_with(nullptr, scratch.root);
  EXPECT_NE(run_capturing({9000, 7447, false, false}, no_window).find(pinned), std::string::npos);
}

// The grant comes before the window steps: on refusal the hook returns the error with its prefix,
// and none of the four calls has been made.
TEST(SetupHook, ARefusedCapabilityFailsTheHook) {
  Scratch scratch;
  FakeWindow w;
  auto s = shell_with(&w, scratch.root);
  s.grant_test_capability = []() -> std::expected<void, std::string> { return std::unexpected(std::string("denied")); };
  std::expected<void, std::string> r;
  run_capturing({9000, 7447, false, false}, s, &r);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "test-mode capability: denied");
  EXPECT_TRUE(w.calls.empty());
  // Outside test mode the capability is never asked for.
  std::expected<void, std::string> normal;
  // The same refusing shell succeeds without a port, which shows that the grant is tied to test
  // mode.
  run_capturing({std::nullopt, 7447, false, false}, s, &normal);
  EXPECT_TRUE(normal);
}

TEST(SetupHook, ResourceFolderLinesAndTheFontProbe) {
  Scratch scratch;
  // The space and the quotes in the name show how the path is printed: wrapped in quotes, with
  // each inner quote escaped by a backslash.
  fs::path with_fonts = scratch.root / "res \"a\"";
  scratch.write(with_fonts / "fonts" / "LiberationSans-Regular.ttf", "ttf");
  auto s = shell_with(nullptr, with_fonts);
  // The folder is recorded once in the shared state.
  command_layer::SharedState state;
  EXPECT_EQ(app::recorded_resource_dir(state), std::nullopt);
  // The state is passed in so that the folder recorded by this run is still there for the second
  // run below.
  std::string err = run_capturing({}, s, nullptr, &state);
  std::string quoted = "\"" + scratch.root.string() + "/res \\\"a\\\"\"";
  EXPECT_NE(err.find("[pdf_builder] bundle resource_dir = " + quoted + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[pdf_builder]   fonts/LiberationSans-Regular.ttf exists = true\n"), std::string::npos) << err;
  EXPECT_EQ(app::recorded_resource_dir(state), with_fonts);

  auto bare = shell_with(nullptr, scratch.root / "empty");
  // The probe looks in the folder of this run and finds no font, although the state keeps the
  // folder recorded first.
  err = run_capturing({}, bare, nullptr, &state);
  EXPECT_NE(err.find("fonts/LiberationSans-Regular.ttf exists = false\n"), std::string::npos) << err;
  EXPECT_EQ(app::recorded_resource_dir(state), with_fonts);  // a later folder does not replace it

  app::SetupShell failing = shell_with(nullptr, {});
  failing.resource_dir = []() -> std::expected<fs::path, std::string> { return std::unexpected(std::string("gone")); };
  err = run_capturing({}, failing);
  // rfind with position 0 matches only at the start, so the error has to be the first thing
  // written. The folder line must then be missing, as there is no path to print.
  EXPECT_EQ(err.rfind("[pdf_builder] ERROR: ", 0), 0u) << err;
  EXPECT_NE(err.find("gone"), std::string::npos);
  EXPECT_EQ(err.find("bundle resource_dir"), std::string::npos);
}

TEST(SetupHook, OldTemporaryReportsAreRemoved) {
  Scratch scratch;
  const std::string folder(regex_analysis::reports::kTempReportFolder);
  // Reports live below a folder named after the effective user id, which keeps users of one
  // temporary folder apart.
  fs::path reports = scratch.root / "tmp" / fmt::format("sablemoor-{}", ::geteuid()) / folder;
  // The same name straight in the shared temporary folder is someone else's
  // (or a trap): it is never removed.
  fs::path shared = scratch.root / "tmp" / folder;
  // Running instances keep their folders: this process's, and its parent's.
  const pid_t parent = ::getppid();
  // A report folder is named by process id and start time. The pair identifies one process even
  // after its id has been given to another.
  const fs::path own = reports / util::process_stamp::own_stamp();
  // The parent is alive while the test runs, so its real stamp stands for another running instance
  // without starting one.
  const fs::path other_live = reports / fmt::format("{}-{}", parent, *util::process_stamp::start_ticks(parent));
  // Gone: a session folder of the old layout, the right pid with another
  // start time (a reused pid), a stray file.
  const std::vector<fs::path> stale = {
      reports / "ra_1",
      reports / fmt::format("{}-{}", parent, *util::process_stamp::start_ticks(parent) + 1),
      reports / "notes.txt",
  };
  // The live folders get the same contents as the old ones, so only their names can save them.
  for (const auto& f : {own, other_live}) scratch.write(f / "ra_1" / "report.html", "<p>live</p>");
  scratch.write(stale[0] / "report.html", "<p>old</p>");
  scratch.write(stale[1] / "ra_1" / "report.html", "<p>old</p>");
  scratch.write(stale[2], "x");
  scratch.write(shared / "ra_1" / "report.html", "<p>not ours</p>");
  auto s = shell_with(nullptr, scratch.root);
  std::string err = run_capturing({}, s);
  // Each stale entry gets a line of its own with its full path, whether it was a folder or a
  // single file.
  for (const auto& f : stale) {
    EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_NE(err.find("[report-cleanup] removed stale temp reports at \"" + f.string() + "\"\n"), std::string::npos)
        << err;
  }
  EXPECT_TRUE(fs::exists(own / "ra_1" / "report.html"));
  EXPECT_TRUE(fs::exists(other_live / "ra_1" / "report.html"));
  EXPECT_TRUE(fs::exists(shared / "ra_1" / "report.html"));
  err = run_capturing({}, s);  // nothing stale left: no line
  EXPECT_EQ(err.find("[report-cleanup]"), std::string::npos) << err;
}

// A link planted in place of the report folder, or of a folder in it, is
// removed itself: the folders it points at keep everything.
TEST(SetupHook, TemporaryReportCleanUpRemovesLinksNotWhatTheyPointAt) {
  // Both parts use one victim folder outside the temporary tree. Its files must keep their text,
  // since a removal that followed a link would empty it.
  Scratch scratch;
  const std::string folder(regex_analysis::reports::kTempReportFolder);
  fs::path priv = scratch.root / "tmp" / fmt::format("sablemoor-{}", ::geteuid());
  fs::path reports = priv / folder;
  fs::path victim = scratch.root / "victim";
  scratch.write(victim / "ra_1" / "report.html", "<p>keep</p>");
  scratch.write(victim / "notes.txt", "keep");
  auto s = shell_with(nullptr, scratch.root);

  // The whole report folder is a link.
  scratch.write(priv / "placeholder", "x");
  ::chmod(priv.c_str(), 0700);
  // The link can only be made once its parent exists, which is why a placeholder file was written
  // there first.
  fs::create_directory_symlink(victim, reports);
  std::string err = run_capturing({}, s);
  // symlink_status looks at the link itself. A plain exists follows it and would also report false
  // for a dangling link that was never removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(reports))) << err;
  EXPECT_EQ(slurp(victim / "ra_1" / "report.html"), "<p>keep</p>");
  EXPECT_EQ(slurp(victim / "notes.txt"), "keep");
  EXPECT_NE(err.find("[report-cleanup] removed stale temp reports at \"" + reports.string() + "\"\n"),
            std::string::npos)
      << err;

  // A stale entry in it is a link to a folder, another sits deeper down.
  fs::create_directories(reports / "old" / "ra_1");
  // The first run removed the link, so the folders created above are real ones and not inside the
  // victim. One link now sits directly in the report folder, the other two levels down in a stale
  // folder, where the recursive removal meets it.
  fs::create_directory_symlink(victim, reports / "ra_9");
  fs::create_directory_symlink(victim / "ra_1", reports / "old" / "ra_1" / "inner");
  err = run_capturing({}, s);
  EXPECT_FALSE(fs::exists(fs::symlink_status(reports / "ra_9"))) << err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(reports / "old"))) << err;
  EXPECT_EQ(slurp(victim / "ra_1" / "report.html"), "<p>keep</p>");
  EXPECT_EQ(slurp(victim / "notes.txt"), "keep");
}

// The hook takes the folder from spillDirectory in the preferences file. Only the row file goes;
// notes.txt in the same folder has to stay.
TEST(SetupHook, TheSpillFolderOfThePreferencesIsSwept) {
  Scratch scratch;
  fs::path spill = scratch.root / "spill";
  fs::path old_rows = spill / "tv_1000_someone_ra_1_n1.jsonl";
  fs::path other = spill / "notes.txt";
  scratch.write(old_rows, "{}\n");
  scratch.write(other, "keep");
  auto s = shell_with(nullptr, scratch.root);

  // A non-string value, then a missing folder: no sweep.
  scratch.write(scratch.root / "prefs" / "preferences.tvpref", R"({"data": {"spillDirectory": 5}})");
  // A number in place of the path must neither fail the launch nor lead the sweep to some other
  // folder.
  run_capturing({}, s);
  EXPECT_TRUE(fs::exists(old_rows));
  scratch.write(scratch.root / "prefs" / "preferences.tvpref",
                R"({"data": {"spillDirectory": ")" + (scratch.root / "missing").string() + R"("}})");
  run_capturing({}, s);
  EXPECT_TRUE(fs::exists(old_rows));

  // Opening the file again truncates it, so this replaces the earlier preferences. The path is
  // inserted unescaped, so it must hold no quote or backslash for the JSON to stay valid.
  scratch.write(scratch.root / "prefs" / "preferences.tvpref",
                R"({"data": {"spillDirectory": ")" + spill.string() + R"("}})");
  std::string err = run_capturing({}, s);
  EXPECT_FALSE(fs::exists(old_rows)) << err;
  // The sweep goes by file name, so a file that does not look like spilled rows survives.
  EXPECT_TRUE(fs::exists(other));
}
