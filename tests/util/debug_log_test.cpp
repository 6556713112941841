// The debug log: no sink by default, records formed only for a sink, the
// environment switch, and the standard-error sink of a real child process.
#include "util/debug_log.hpp"
#include "util/debug_log_testing.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/fd_io.hpp"

namespace {

using namespace util::debug_log;

// Counts how often it is formatted.
struct Counted {
  int* formats;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  auto format(const Counted& c, fmt::format_context& ctx) const {
    ++*c.formats;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace {

TEST(DebugLog, TheSwitchValues) {
  struct Case {
    const char* value;
    bool on;
  };
  for (const Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true},
                       Case{"00", true}}) {
    EXPECT_EQ(sink_for_switch(c.value) != nullptr, c.on) << (c.value ? c.value : "(unset)");
  }
  EXPECT_EQ(sink_for_switch("1"), &stderr_sink);
}

TEST(DebugLog, RecordsAreFormedOnlyForASink) {
  const Sink before = set_sink(nullptr);
  int formats = 0;
  debug("t::off", "[X] value={}", Counted{&formats});
  EXPECT_EQ(formats, 0);
  EXPECT_FALSE(enabled());
  {
    CapturedRecords captured;
    EXPECT_TRUE(enabled());
    debug("t::on", "[X] value={} n={} flag={}", Counted{&formats}, 7, true);
    EXPECT_EQ(formats, 1);
    const auto records = captured.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, "t::on");
    EXPECT_EQ(records[0].second, "[X] value=counted n=7 flag=true");
  }
  EXPECT_EQ(current_sink(), nullptr);
  set_sink(before);
}

// Runs this test binary again on one test, with `env` added, and answers what
// it wrote on standard error.
std::string child_stderr(const std::vector<std::string>& env) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::unsetenv("SABLEMOOR_DEBUG");
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execl("/proc/self/exe", "test_util", "--gtest_filter=DebugLogChild.WritesOneRecord", nullptr);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string out;
  util::read_all(pipe_fds[0], [&](const char* d, std::size_t n) { out.append(d, n); });
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return out;
}

TEST(DebugLog, TheSwitchSendsSingleLinesToStandardError) {
  const std::string on = child_stderr({"SABLEMOOR_DEBUG=1", "SABLEMOOR_DEBUG_LOG_CHILD=1"});
  EXPECT_NE(on.find("\n[RA][test] id='a\\nb' n=3\n"), std::string::npos) << on;
  for (const char* off : {"SABLEMOOR_DEBUG=0", "SABLEMOOR_DEBUG="}) {
    const std::string quiet = child_stderr({off, "SABLEMOOR_DEBUG_LOG_CHILD=1"});
    EXPECT_EQ(quiet.find("[RA][test]"), std::string::npos) << off << ": " << quiet;
  }
}

// The child's side of the test above; does nothing in a normal run.
TEST(DebugLogChild, WritesOneRecord) {
  if (std::getenv("SABLEMOOR_DEBUG_LOG_CHILD") == nullptr) GTEST_SKIP() << "run by the switch test only";
  (void)util::write_all(STDERR_FILENO, "before\n");
  debug("t::child", "[RA][test] id='{}' n={}", "a\nb", 3);
}

}  // namespace
