#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "command_fixture.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "commands/command_consent.hpp"
#include "commands/external_command.hpp"

namespace {

// Runs of commands that the user allowed: each call is given a one-run
// grant for its command first.
struct ExternalCommands : CommandFixture {
  command_layer::Reply run_allowed(const std::string& name, const command_layer::Json& args) {
    grant(args.at("command").get<std::string>(), "allowOnce");
    return registry.call(name, args);
  }
  void grant(const std::string& command, const std::string& decision) {
    auto g = registry.call("grant_command_consent", {{"command", command}, {"decision", decision}});
    ASSERT_TRUE(g.has_value()) << g.error();
  }
};

struct RunCase {
  const char* command;
  command_layer::Json timeout;  // null: not given
  bool ok;
  std::string answer;
};

TEST_F(ExternalCommands, AnswersItsExactTexts) {
  const RunCase cases[] = {
      {"echo err 1>&2; exit 1", nullptr, true, "err\n[command exited with status 1]\n"},
      {"   ", nullptr, false, "Command cannot be empty"},
      {" \u3000\t", nullptr, false, "Command cannot be empty"},
      {"sleep 5", 100, false, "Command timed out after 100 ms"},
      // The interpreter ends at once, but a program it left holds the pipes:
      // after a short grace the run answers what it read.
      {"sleep 5 & echo hi", 150, true, "hi\n"},
      {"sleep 300 & echo done; exit 2", nullptr, true, "done\n[command exited with status 2]\n"},
      {"sleep 0.2 & echo hi", nullptr, true, "hi\n"},
      {"true", nullptr, true, "\n"},
      {"exit 3", nullptr, true, "\n[command exited with status 3]\n"},
      {"printf a; printf b 1>&2", nullptr, true, "a\nb\n"},
      {"  printf 'x\\n'; exit 1  ", 0, true, "x\n[command exited with status 1]\n"},
      {"printf 'a\\377b'", nullptr, true, "a\uFFFDb\n"},
      {"read line; echo \"got:$line\"", nullptr, true, "got:\n"},  // stdin is /dev/null
  };
  for (const auto& c : cases) {
    command_layer::Json args = {{"command", c.command}};
    if (!c.timeout.is_null()) args["timeoutMs"] = c.timeout;
    auto r = run_allowed("run_command_capture", args);
    ASSERT_EQ(r.has_value(), c.ok) << c.command << ": " << (r ? r->dump() : r.error());
    if (c.ok) EXPECT_EQ(*r, command_layer::Json(c.answer)) << c.command;
    else EXPECT_EQ(r.error(), c.answer) << c.command;
  }
  EXPECT_TRUE((*state.get<commands::file_commands::CommandRunRegistry>().lock())->runs.empty());
}

// Processes of the group that still run (a killed process that waits to be
// reaped by its new parent no longer runs).
int live_members(pid_t pgid) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++n;
  }
  return n;
}

bool group_alive(pid_t pgid) { return live_members(pgid) > 0; }

// Waits (bounded) until the process group has no running process left.
bool group_gone(pid_t pgid) {
  for (int i = 0; i < 200 && group_alive(pgid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !group_alive(pgid);
}

pid_t read_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

std::filesystem::path temp_file(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
}

TEST_F(ExternalCommands, WhatTheShellLeftInTheBackgroundIsEndedAfterTheAnswer) {
  const auto marker = std::filesystem::temp_directory_path() / ("sablemoor-late-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  auto r = run_allowed("run_command_capture",
                         {{"command", "(sleep 1; echo late > '" + marker.string() + "') & echo now"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, command_layer::Json("now\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

TEST_F(ExternalCommands, NoDescriptorOfTheProcessReachesTheCommand) {
  // A socket and a file opened without close-on-exec, as a library might.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  const int file = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(sock, 3);
  ASSERT_GE(file, 3);
  auto r = run_allowed("run_command_capture",
                         {{"command", fmt::format("for f in {} {}; do [ -e /proc/self/fd/$f ] && echo open $f; done; "
                                                  "ls /proc/self/fd | wc -l", sock, file)}});
  ::close(sock);
  ::close(file);
  ASSERT_TRUE(r) << r.error();
  // Only 0, 1, 2 and the folder `ls` reads are open in `ls`.
  EXPECT_EQ(*r, command_layer::Json("4\n"));
}

TEST_F(ExternalCommands, CancelEndsTheWholeProcessGroup) {
  auto pidfile = temp_file("sablemoor-cancel-pid");
  std::filesystem::remove(pidfile);
  // A background child keeps the pipes open; cancel must still end it.
  std::string command = "sleep 30 & echo $$ > '" + pidfile.string() + "'; sleep 30";
  auto pending = std::async(std::launch::async, [&] {
    return run_allowed("run_command_capture", {{"command", command}, {"runId", "run-1"}});
  });
  pid_t pgid = read_pid(pidfile);
  ASSERT_GT(pgid, 0);
  EXPECT_TRUE(group_alive(pgid));
  EXPECT_EQ(*registry.call("cancel_command_run", {{"runId", "other"}}), command_layer::Json(nullptr));
  EXPECT_EQ(*registry.call("cancel_command_run", {{"runId", "run-1"}}), command_layer::Json(nullptr));
  auto r = pending.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Command execution cancelled");
  EXPECT_TRUE(group_gone(pgid));
  EXPECT_TRUE((*state.get<commands::file_commands::CommandRunRegistry>().lock())->runs.empty());
  std::filesystem::remove(pidfile);
}

TEST_F(ExternalCommands, TimeOutEndsTheWholeProcessGroup) {
  auto pidfile = temp_file("sablemoor-timeout-pid");
  std::filesystem::remove(pidfile);
  std::string command = "echo $$ > '" + pidfile.string() + "'; sleep 30 & sleep 30";
  auto r = run_allowed("run_command_capture", {{"command", command}, {"timeoutMs", 300}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Command timed out after 300 ms");
  pid_t pgid = read_pid(pidfile);
  ASSERT_GT(pgid, 0);
  EXPECT_TRUE(group_gone(pgid));
  std::filesystem::remove(pidfile);
}

std::size_t live_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool runs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// A program that left the process group still holds both pipes: time-out
// ends it as well, and neither reader thread stays behind.
TEST_F(ExternalCommands, AProgramThatLeftTheGroupIsEndedAndNoReaderIsLeft) {
  // Run here, not on the pool, so that only the run's own threads count.
  auto& runs_of_commands = state.get<commands::file_commands::CommandRunRegistry>();
  const std::size_t before = live_threads();
  auto pidfile = temp_file("sablemoor-escaped-pid");
  std::filesystem::remove(pidfile);
  const std::string file = "\"" + pidfile.string() + "\"";
  // The interpreter ends once the program has left the group.
  std::string command = "setsid sh -c 'echo $$ > " + file + "; exec sleep 30' & while [ ! -s " + file +
                        " ]; do sleep 0.01; done; echo hi";
  const auto started = std::chrono::steady_clock::now();
  // After the grace for the pipes the run answers what it read, and the
  // program is ended though it left the group.
  auto r = commands::file_commands::run_command_capture(command, 1500, std::nullopt, runs_of_commands);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "hi\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  pid_t escaped = read_pid(pidfile);
  ASSERT_GT(escaped, 0);
  for (int i = 0; i < 200 && runs(escaped); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(runs(escaped));
  EXPECT_EQ(live_threads(), before);
  std::filesystem::remove(pidfile);
}

TEST_F(ExternalCommands, AStreamIsCutAt64MiBWithItsNotice) {
  auto r = run_allowed("run_command_capture", {{"command", "head -c 67108864 /dev/zero | tr '\\0' a; echo e 1>&2"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  std::string text = r->get<std::string>();
  const std::string notice = "\n[command output truncated at 67108864 bytes]\n";
  ASSERT_EQ(text.size(), 67108864 + notice.size() + 2);
  EXPECT_EQ(text.substr(67108864, notice.size()), notice);
  EXPECT_EQ(text.substr(text.size() - 2), "e\n");
  EXPECT_EQ(text.find_first_not_of('a'), 67108864u);
}

TEST_F(ExternalCommands, ToTempFileWritesAPrivateFile) {
  auto r = run_allowed("run_command_to_temp_file", {{"command", "echo hello; echo oops 1>&2; exit 2"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  std::filesystem::path path = r->get<std::string>();
  std::string name = path.filename().string();
  EXPECT_TRUE(name.starts_with("woxlog_cmd_")) << name;
  EXPECT_TRUE(name.ends_with(".log")) << name;
  EXPECT_EQ(name.size(), 11 + 36 + 4);
  struct stat file{}, dir{};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &dir), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  EXPECT_EQ(dir.st_uid, ::geteuid());
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "hello\noops\n[command exited with status 2]\n");
  // Recorded as generated, so the interface's clean-up may remove it.
  EXPECT_TRUE(command_layer::write_guard::vouched_of(state).is_generated(std::filesystem::canonical(path).string()));
  std::filesystem::remove(path);

  auto failed = run_allowed("run_command_to_temp_file", {{"command", "sleep 5"}, {"timeoutMs", 50}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Command timed out after 50 ms");
}

TEST_F(ExternalCommands, APrivateFolderThatIsNotPrivateIsRepaired) {
  auto dir = commands::file_commands::private_output_dir();
  ASSERT_TRUE(dir) << dir.error();
  ::chmod(dir->c_str(), 0777);
  auto again = commands::file_commands::private_output_dir();
  ASSERT_TRUE(again);
  struct stat st{};
  ::stat(again->c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ExternalCommands, ArgumentsAreChecked) {
  auto r = run_allowed("run_command_capture", {{"command", "true"}, {"timeoutMs", -1}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("invalid args `timeoutMs` for command `run_command_capture`")) << r.error();
}

// Without a grant no command runs, whatever reaches the bridge; a one-run
// grant covers exactly one run, a trust every run, and a trust is not undone
// by a later one-run grant.
TEST_F(ExternalCommands, ACommandRunsOnlyWithAGrantForItsText) {
  auto marker = temp_file("sablemoor-consent-marker");
  std::filesystem::remove(marker);
  const std::string touch = "touch '" + marker.string() + "'";
  const std::string refused(commands::command_consent::kNotGranted);
  for (const char* name : {"run_command_capture", "run_command_to_temp_file"}) {
    auto r = registry.call(name, {{"command", touch}});
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error(), refused) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));

  grant("  " + touch + " ", "allowOnce");  // keyed by the trimmed text
  EXPECT_TRUE(registry.call("run_command_capture", {{"command", touch}}).has_value());
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(registry.call("run_command_capture", {{"command", touch}}).error(), refused);
  // A grant for another text does not cover this one.
  grant("echo other", "trust");
  EXPECT_EQ(registry.call("run_command_capture", {{"command", "echo other; true"}}).error(), refused);

  grant("echo t", "trust");
  grant("echo t", "allowOnce");
  for (int i = 0; i < 3; i++) EXPECT_EQ(*registry.call("run_command_capture", {{"command", "echo t"}}), command_layer::Json("t\n"));

  auto bad = registry.call("grant_command_consent", {{"command", "echo t"}, {"decision", "cancel"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "Unknown consent decision: \"cancel\"");
  std::filesystem::remove(marker);
}

// The commands that a workspace file's trust grants: those of its command
// entries, trimmed; nothing from a text that is not a workspace object.
TEST(WorkspaceCommands, AreTheCommandEntriesOfTheText) {
  using commands::command_consent::workspace_commands;
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {R"({"version":2,"entries":[{"sourceType":"command","sourceCommand":"  ls -l "},)"
       R"({"sourceType":"file","sourceFilePath":"a.log","sourceCommand":"rm -rf x"},)"
       R"({"sourceType":"Command","sourceCommand":"df"},{"sourceType":"command","sourceCommand":"   "},)"
       R"({"sourceType":"command","sourceCommand":7},"x",{"sourceType":"command","sourceCommand":"du"}]})",
       V{"ls -l", "du"}},
      {R"({"entries":{"sourceType":"command","sourceCommand":"ls"}})", V{}},
      {R"([{"sourceType":"command","sourceCommand":"ls"}])", V{}},
      {R"({"entries":[{"sourceType":"command","sourceCommand":"ls"}])", V{}},  // broken text
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(workspace_commands(text), want) << text;
}

}  // namespace
