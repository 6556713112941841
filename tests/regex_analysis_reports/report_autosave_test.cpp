#include "regex_analysis/commands/report_autosave.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "command_layer/write_guard_picks.hpp"
#include "commands/guarded_file_commands.hpp"
#include "report_fixture.hpp"

namespace regex_analysis::commands {
namespace {

namespace fs = std::filesystem;
using model::ReportOutputFormat;
using namespace report_fixture;

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a mismatch
// against non-empty expected text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds one report under the root. Its second child is the generated node, which carries the
// auto-save settings, while the output format sits on the report node itself.
struct AutosaveTree {
  RegexTree tree;
  std::string report, gen;

  explicit AutosaveTree(std::optional<ReportOutputFormat> format) {
    report = *tree.add_report(tree.rootId, "R");
    gen = tree.node(report)->children[1];
    tree.node(report)->reportOutputFormat = format;
  }
  // Replaces both the switch and the pattern on the generated node, so one tree can serve several
  // steps of a test.
  void pattern(std::string p, bool enabled = true) { (void)tree.set_generated_auto_save(gen, enabled, std::move(p)); }
};

// Builds the full refusal text, so that the cases compare whole messages and not fragments.
std::string escapes(const std::string& resolved, const std::string& folder) {
  return fmt::format(
      "Report auto-save: Auto-save path escapes the configured report directory.\n  Resolved: {}\n  Report dir: {}\n"
      "Use a path under the report directory, or change the report directory in Preferences.",
      resolved, folder);
}

TEST(ReportAutosave, PathsInsideTheFolderOnlyWithTheirExactMessages) {
  Scratch scratch;
  const fs::path folder = scratch.root / "Reports";
  fs::create_directories(folder / "daily");
  fs::create_directories(scratch.root / "outside");
  // Two links inside the report folder: "link" leads to a sibling folder, and "daily/up" climbs
  // back to the scratch root. A check of the path's text alone would accept both.
  fs::create_directory_symlink(scratch.root / "outside", folder / "link");
  fs::create_directory_symlink(scratch.root, folder / "daily" / "up");
  const fs::path written = scratch.root / "written.html";
  std::ofstream(written) << "<html>report</html>";
  const std::string R = folder.string();
  struct Case {
    std::string pattern;
    std::optional<ReportOutputFormat> format;
    std::optional<std::string> path;  // relative to the folder
    std::optional<std::string> warning;
  };
  // The extension follows the report's format: "weekly.html" becomes "weekly.pdf", and in
  // "run.2024" the ".2024" counts as an extension and is replaced. With no format set,
  // "weekly.PDF" keeps its spelling. A missing folder is reported before an escape, which is why
  // "daily/up/Reports2/x" gets the "does not exist" text although it lies outside.
  const std::vector<Case> cases = {
      {"{{report_autosave:reportDir}}/daily/a", ReportOutputFormat::html, "daily/a.html", std::nullopt},
      {"daily/weekly.PDF", std::nullopt, "daily/weekly.PDF", std::nullopt},
      {"daily/weekly.html", ReportOutputFormat::pdf, "daily/weekly.pdf", std::nullopt},
      {"daily/run.2024", ReportOutputFormat::pdf, "daily/run.pdf", std::nullopt},
      {" daily/./x/../weekly ", ReportOutputFormat::plainText, "daily/weekly.txt", std::nullopt},
      {"{{report_autosave:reportDir}}/../elsewhere", ReportOutputFormat::html, std::nullopt,
       escapes((scratch.root / "elsewhere.html").string(), R)},
      {"daily/../../x", ReportOutputFormat::html, std::nullopt, escapes((scratch.root / "x.html").string(), R)},
      {"/etc/x", ReportOutputFormat::html, std::nullopt, escapes("/etc/x.html", R)},
      {"{{report_autosave:reportDir}}/link/out", ReportOutputFormat::html, std::nullopt,
       escapes((folder / "link" / "out.html").string(), R)},
      {"daily/up/Reports2/x", ReportOutputFormat::html, std::nullopt,
       "Report auto-save: Auto-save folder does not exist: " + (folder / "daily" / "up" / "Reports2").string()},
      {"daily/up/out", ReportOutputFormat::html, std::nullopt, escapes((folder / "daily" / "up" / "out.html").string(), R)},
      {"missing/out", ReportOutputFormat::html, std::nullopt,
       "Report auto-save: Auto-save folder does not exist: " + (folder / "missing").string()},
      {"{{report_autosave:globalVar name=\"nope\"}}", ReportOutputFormat::html, std::nullopt,
       "Report auto-save: Auto-save path is empty after expanding tags."},
  };
  for (const auto& c : cases) {
    AutosaveTree t(c.format);
    t.pattern(c.pattern);
    // The folder is passed with blanks around it and a trailing slash, yet the messages are
    // expected to show it trimmed.
    AutosaveOutcome o = try_report_autosave(t.tree, t.gen, std::nullopt, " " + R + "/ ", written);
    EXPECT_EQ(o.warning, c.warning) << c.pattern;
    if (c.path) {
      EXPECT_EQ(o.path, (folder / *c.path).string()) << c.pattern;
      EXPECT_EQ(read_file(folder / *c.path), "<html>report</html>") << c.pattern;
    } else {
      EXPECT_EQ(o.path, std::nullopt) << c.pattern;
    }
  }
  // The refused cases must also leave nothing behind at the far end of either link.
  EXPECT_TRUE(fs::is_empty(scratch.root / "outside"));
  EXPECT_FALSE(fs::exists(scratch.root / "out.html"));
}

TEST(ReportAutosave, OffMissingAndFailedCopies) {
  Scratch scratch;
  const fs::path written = scratch.root / "w.txt";
  std::ofstream(written) << "text";
  AutosaveTree t(ReportOutputFormat::plainText);
  // Switched off, a blank pattern and a generated node without state all end quietly. Only an
  // unknown node id produces a warning.
  t.pattern("daily/x", false);
  EXPECT_EQ(try_report_autosave(t.tree, t.gen, std::nullopt, std::nullopt, written).warning, std::nullopt);
  t.pattern("   ");
  EXPECT_EQ(try_report_autosave(t.tree, t.gen, std::nullopt, std::nullopt, written).warning, std::nullopt);
  t.tree.node(t.gen)->reportGenerated.reset();
  EXPECT_EQ(try_report_autosave(t.tree, t.gen, std::nullopt, std::nullopt, written).path, std::nullopt);
  EXPECT_EQ(try_report_autosave(t.tree, "node_404", std::nullopt, std::nullopt, written).warning,
            std::optional<std::string>("Auto-save skipped: generated node 'node_404' missing"));

  // Without a folder the default report folder takes the copy, its dated
  // folder made on the way; the log's name is made a safe file name.
  t.pattern("{{report_autosave:reportDir}}/{{report_autosave:logFilename}}/{{report_autosave:username}}");
  ::setenv("USER", "a:b", 1);
  // HOME is the scratch root here, so the default folder falls inside it and not in the user's
  // real documents.
  const fs::path def = scratch.root / "Documents" / "Sablemoor Reports";
  AutosaveOutcome o = try_report_autosave(t.tree, t.gen, std::string("/logs/aux.log"), std::nullopt, written);
  EXPECT_EQ(o.warning, std::nullopt);
  // Each expanded value is cleaned on its own: "aux.log" turns into "_aux.log" and the user "a:b"
  // into "a_b", while the slashes written in the pattern still separate folders.
  EXPECT_EQ(o.path, (def / "_aux.log" / "a_b.txt").string());
  EXPECT_EQ(read_file(def / "_aux.log" / "a_b.txt"), "text");

  // A copy that fails names its destination; the default folder adds a hint.
  const fs::path gone = scratch.root / "gone.txt";
  // The source file was never created. The destination folder exists from the previous call, so it
  // is the copy that fails and not the path check.
  o = try_report_autosave(t.tree, t.gen, std::string("/logs/aux.log"), std::nullopt, gone);
  ASSERT_TRUE(o.warning);
  EXPECT_EQ(o.warning->rfind("Report auto-save failed: ", 0), 0u) << *o.warning;
  EXPECT_NE(o.warning->find(fmt::format("(destination: {})", (def / "_aux.log" / "a_b.txt").string())), std::string::npos);
  EXPECT_NE(o.warning->find(" (saved to OS default; choose a custom folder in Preferences"), std::string::npos);
  t.pattern("x");
  // Names the very same folder explicitly. The hint depends on whether a folder was configured,
  // not on where the copy would land.
  o = try_report_autosave(t.tree, t.gen, std::nullopt, def.string(), gone);
  ASSERT_TRUE(o.warning);
  EXPECT_EQ(o.warning->find("saved to OS default"), std::string::npos) << *o.warning;
}

TEST(ReportAutosave, TwoCopiesToOneTargetNeverMix) {
  Scratch scratch;
  const fs::path folder = scratch.root / "R";
  fs::create_directories(folder);
  const fs::path a = scratch.root / "a.html", b = scratch.root / "b.html";
  // The sources differ in both length and content, 1 MiB of "a" against 512 KiB of "b", so a file
  // blended from the two equals neither of them.
  std::ofstream(a) << std::string(1 << 20, 'a');
  std::ofstream(b) << std::string(1 << 19, 'b');
  AutosaveTree t(ReportOutputFormat::html);
  t.pattern("same");
  // Both threads hand in the same tree without a lock, so the test relies on try_report_autosave
  // leaving the tree unwritten.
  auto copy = [&](const fs::path& src) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(try_report_autosave(t.tree, t.gen, std::nullopt, folder.string(), src).warning, std::nullopt);
  };
  std::thread ta(copy, a), tb(copy, b);
  ta.join();
  tb.join();
  const std::string got = read_file(folder / "same.html");
  EXPECT_TRUE(got == read_file(a) || got == read_file(b)) << got.size();
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}


// A link planted at the copy's name is refused, naming it: neither the
// file it leads to nor the link changes.
TEST(ReportAutosave, ALinkAtTheCopysNameIsRefused) {
  Scratch scratch;
  const fs::path folder = scratch.root / "R";
  fs::create_directories(folder);
  const fs::path victim = scratch.root / "victim.html";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, folder / "planted.html");
  const fs::path written = scratch.root / "w.html";
  std::ofstream(written) << "<html>report</html>";
  AutosaveTree t(ReportOutputFormat::html);
  t.pattern("planted");
  AutosaveOutcome o = try_report_autosave(t.tree, t.gen, std::nullopt, folder.string(), written);
  const std::string link = (folder / "planted.html").string();
  // The link's path appears twice: once as the cause and once as the destination that failure
  // messages carry.
  EXPECT_EQ(o.warning, fmt::format("Report auto-save failed: {} is a symbolic link (destination: {})", link, link));
  EXPECT_EQ(o.path, std::nullopt);
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(folder / "planted.html"));
}

// A thread swaps the report folder's subfolder for a link to a folder
// outside and back while report auto-saves and Save As copies write into
// it: each copy lands inside or is refused, nothing lands outside and no
// temporary is left anywhere.
TEST(ReportAutosave, AFolderFlippedToALinkDuringCopiesLeadsNothingOut) {
  Scratch scratch;
  const fs::path folder = scratch.root / "tmp" / "Reports";
  const fs::path daily = folder / "daily";
  const fs::path away = folder / "daily.away";
  const fs::path outside = scratch.root / "outside";
  fs::create_directories(daily);
  fs::create_directories(outside);
  const fs::path written = scratch.root / "tmp" / "w.html";
  std::ofstream(written) << "<html>report</html>";
  AutosaveTree t(ReportOutputFormat::html);
  // The auto-save target and the "copy" files below go through the same "daily" folder, so both
  // ways of writing meet the swap.
  t.pattern("daily/auto");
  command_layer::write_guard::VouchedFiles vouched;
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    while (!done) {
      // A failed rename goes back to the loop's test, so the thread can still see the stop flag.
      // Once a swap has begun it runs to the point of putting the folder back before the flag is
      // read again.
      if (::rename(daily.c_str(), away.c_str()) != 0) continue;
      ::symlink(outside.c_str(), daily.c_str());
      ::usleep(50);
      ::unlink(daily.c_str());
      ::rename(away.c_str(), daily.c_str());
      ::usleep(50);
    }
  });
  int landed = 0;
  for (int i = 0; i < 2000; ++i) {
    // A refusal is a valid outcome here and is not counted; only copies reported as made raise the
    // counter, which this thread alone touches.
    if (try_report_autosave(t.tree, t.gen, std::nullopt, folder.string(), written).path) ++landed;
    if (::commands::file_commands::copy_file(vouched, written.string(), (daily / fmt::format("copy{}.html", i)).string()))
      ++landed;
  }
  done = true;
  // The swapping must have ended before the folders are walked below, or the walk could race with
  // the renames.
  flipper.join();
  // Without this the test would also pass if each copy were refused.
  EXPECT_GT(landed, 0);
  std::vector<std::string> out, temps;
  // The outside folder lies under the scratch root and is walked twice: on its own, where any
  // entry is an error, and as part of the whole, where leftover temporaries are sought. The
  // iterator does not follow directory links by default.
  for (const auto& root : {outside, scratch.root})
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (root == outside) out.push_back(e.path().string());
      if (e.path().string().ends_with(".tv-tmp")) temps.push_back(e.path().string());
    }
  EXPECT_EQ(out, std::vector<std::string>{});
  EXPECT_EQ(temps, std::vector<std::string>{});
}

}  // namespace
}  // namespace regex_analysis::commands
