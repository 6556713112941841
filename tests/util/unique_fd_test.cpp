#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <gtest/gtest.h>

#include "util/unique_fd.hpp"

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each end of a pipe, followed through every way an owner can let it go.
TEST(UniqueFd, ClosesExactlyOnceAndReleaseHandsOn) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const int a = p[0], b = p[1];
  {
    util::UniqueFd first(a);
    util::UniqueFd moved(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), a);

    util::UniqueFd other(b);
    const int kept = other.release();
    EXPECT_EQ(kept, b);
    EXPECT_FALSE(other);
    EXPECT_TRUE(is_open(b));  // released: the new owner closes it
    other.reset(kept);
    EXPECT_TRUE(is_open(a));
  }
  EXPECT_FALSE(is_open(a));
  EXPECT_FALSE(is_open(b));

  ASSERT_EQ(::pipe(p), 0);
  util::UniqueFd x(p[0]), y(p[1]);
  x = std::move(y);  // the descriptor x held is closed, y's moves over
  EXPECT_FALSE(is_open(p[0]));
  EXPECT_EQ(x.get(), p[1]);
  EXPECT_EQ(x.close(), 0);
  EXPECT_FALSE(is_open(p[1]));
  EXPECT_EQ(x.close(), 0);  // nothing held: nothing to close
  util::UniqueFd bad(1 << 20);
  EXPECT_EQ(bad.close(), EBADF);
  EXPECT_EQ(bad.get(), -1);
}

}  // namespace
