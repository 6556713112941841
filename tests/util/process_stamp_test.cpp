// Process stamps: the start time read from a stat line, and liveness across
// real processes (a forked child while it runs, after it ended, and with a
// start time that is not its own).
#include "util/process_stamp.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace util::process_stamp;

TEST(ProcessStamp, StartTimeOfAStatLine) {
  // Fields 3..21, then the start time (22), then more.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20\n";
  struct Case {
    std::string line;
    std::optional<std::uint64_t> ticks;
  };
  const std::vector<Case> cases = {
      {"42 (sablemoor)" + tail, 987654},
      {"42 (a) b (c d)" + tail, 987654},  // the name holds spaces and parentheses
      {"42 ())" + tail, 987654},
      {"42 (short) S 1 2 3", std::nullopt},
      {"42 no name" + tail, std::nullopt},
      {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 19", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(start_ticks_of_stat_line(c.line), c.ticks) << c.line;
}

TEST(ProcessStamp, NamesThatAreNoStampAreNotLive) {
  const auto own = *start_ticks(::getpid());
  for (const std::string& name : std::vector<std::string>{"", "ra_1", "-", fmt::format("{}", ::getpid()), fmt::format("{}-", ::getpid()),
                                 fmt::format("{}-{}x", ::getpid(), own), fmt::format("+{}-{}", ::getpid(), own),
                                 fmt::format("0-{}", own), fmt::format("{}-{}", ::getpid(), own + 1)}) {
    EXPECT_FALSE(is_live_stamp(name)) << name;
  }
  EXPECT_TRUE(is_live_stamp(own_stamp()));
  EXPECT_EQ(own_stamp(), fmt::format("{}-{}", ::getpid(), own));
}

TEST(ProcessStamp, AnotherProcessIsLiveUntilItEnds) {
  int to_parent[2], to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  const std::string parent_stamp = own_stamp();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child names itself, then waits for the parent to let it end.
    ::close(to_parent[0]);
    ::close(to_child[1]);
    const std::string mine = own_stamp();
    (void)!::write(to_parent[1], mine.data(), mine.size());
    ::close(to_parent[1]);
    char c;
    (void)!::read(to_child[0], &c, 1);
    ::_exit(0);
  }
  ::close(to_parent[1]);
  ::close(to_child[0]);
  std::string child_stamp;
  char buf[64];
  for (ssize_t n; (n = ::read(to_parent[0], buf, sizeof buf)) > 0;) child_stamp.append(buf, static_cast<std::size_t>(n));
  ::close(to_parent[0]);

  EXPECT_EQ(child_stamp.substr(0, child_stamp.find('-')), std::to_string(pid));
  EXPECT_NE(child_stamp, parent_stamp);
  EXPECT_TRUE(is_live_stamp(child_stamp));
  EXPECT_TRUE(is_live_stamp(parent_stamp));

  ::close(to_child[1]);  // the child reads the end and exits
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(is_live_stamp(child_stamp));
  EXPECT_TRUE(is_live_stamp(parent_stamp));
}

}  // namespace
