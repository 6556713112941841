// The preferences file under faults and contention: two processes saving it
// at once never leave a reader an unreadable file, a link planted beside it
// is never written through, and a record too deep to read back is refused.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "command_layer/prefs.hpp"
#include "prefs_fixture.hpp"

namespace prefs_test {
namespace {

namespace prefs = command_layer::prefs;

// Each pass wraps the value in one more object, so nested(2) is {"a":{"a":1}} and the argument
// equals the number of object levels.
Json nested(int levels) {
  Json v = 1;
  for (int i = 0; i < levels; ++i) v = Json{{"a", std::move(v)}};
  return v;
}

using PrefsFiles = PrefsFixture;

TEST_F(PrefsFiles, TwoProcessesSavingAtOnceLeaveEveryReadValid) {
  prefs::Preferences start;
  start.data = Json{{"who", "start"}};
  // This save comes before the fork so that the first read already finds a complete record; a
  // missing file would count as invalid.
  ASSERT_TRUE(prefs::save(start));
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      // The child uses no test assertions and reports its failed saves through the exit status. It
      // leaves with _exit, so it never returns into the test runner or reaches TearDown, which
      // would delete the folder under the other processes.
      int failed = 0;
      for (int i = 0; i < 100; ++i) {
        prefs::Preferences p;
        p.data = Json{{"who", w == 0 ? "first" : "second"}, {"i", i}, {"pad", std::string(2000 + i, 'x')}};
        if (!prefs::save(p)) ++failed;
      }
      ::_exit(failed > 255 ? 255 : failed);
    }
  }
  int reads = 0, invalid = 0, running = 2;
  std::string last_bad;
  int status[2] = {0, 0};
  // Each round reads first and then polls with WNOHANG, so the parent keeps reading while the
  // children write, and at least one read is certain.
  while (running > 0) {
    auto parsed = prefs::parse(read_file(prefs_file()));
    ++reads;
    if (!parsed || !parsed->data.contains("who")) {
      ++invalid;
      last_bad = parsed ? parsed->data.dump() : parsed.error();
    }
    for (int w = 0; w < 2; ++w)
      if (writers[w] > 0 && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w]) {
        // Marking a reaped child with -1 keeps it from being waited for again, so running drops
        // exactly once per child.
        writers[w] = -1;
        --running;
      }
  }
  for (int w = 0; w < 2; ++w) {
    ASSERT_TRUE(WIFEXITED(status[w])) << w;
    EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "failed saves of writer " << w;
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(invalid, 0) << last_bad;
  auto final = prefs::parse(read_file(prefs_file()));
  ASSERT_TRUE(final);
  // Both writers count up to 99, so whichever save lands last holds 99, no matter which process
  // made it.
  EXPECT_EQ(final->data["i"], 99);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(e.path().string().ends_with(".tv-tmp")) << e.path();
}

TEST_F(PrefsFiles, ALinkPlantedAtTheOldTemporaryNameIsNotFollowed) {
  const fs::path victim = root / "victim.txt";
  write_file(victim, "keep");
  fs::create_symlink(victim, prefs_file().string() + ".tv-tmp");
  EXPECT_EQ(call_ok("prefs_save", {{"prefs", {{"data", {{"k", "v"}}}}}}), Json(nullptr));
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(call_ok("prefs_load")["data"], (Json{{"k", "v"}}));
}

TEST_F(PrefsFiles, RecordsTooDeepToReadBackAreRefusedAndTheRestLoadsBack) {
  // The file holds `data` one level below its top: 127 levels inside it
  // reach the reader's limit exactly.
  for (int levels : {1, 60, 127}) {
    prefs::Preferences p;
    p.data = nested(levels);
    ASSERT_TRUE(prefs::save(p)) << levels;
    auto back = prefs::parse(read_file(prefs_file()));
    ASSERT_TRUE(back) << levels << ": " << back.error();
    EXPECT_EQ(back->data, p.data) << levels;
    // The command answers with defaults when a file cannot be parsed, so the direct parse above
    // comes first and can show the actual error.
    EXPECT_EQ(call_ok("prefs_load")["data"], p.data) << levels;
  }
  const std::string before = read_file(prefs_file());
  prefs::Preferences deep;
  // The object that holds data is one level itself, so 128 levels inside it make 129, one more
  // than the limit.
  deep.data = nested(128);
  auto r = prefs::save(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Preferences not saved: preferences nests deeper than 128 levels");
  // The refusal comes before the file is touched: the 127-level record from the last pass is still
  // there byte for byte.
  EXPECT_EQ(read_file(prefs_file()), before);
}

}  // namespace
}  // namespace prefs_test
