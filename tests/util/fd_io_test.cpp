#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "util/fd_io.hpp"

namespace {

// A file of more than three read blocks, written and read back whole, then
// read again with a sink that stops after the first block.
TEST(FdIo, WholeWritesAndReadsAcrossBlocks) {
  char name[] = "/tmp/sablemoor-fdio-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>('a' + i % 26);
  ASSERT_EQ(util::write_all(fd, data), 0);

  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  std::string back;
  EXPECT_EQ(util::read_all(fd, [&](const char* p, std::size_t n) { back.append(p, n); }), 0);
  EXPECT_EQ(back, data);

  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  std::size_t calls = 0, got = 0;
  EXPECT_EQ(util::read_all(fd, [&](const char*, std::size_t n) {
              ++calls;
              got += n;
              return false;
            }),
            0);
  EXPECT_EQ(calls, 1u);
  EXPECT_GT(got, 0u);
  ::close(fd);
}

TEST(FdIo, FailuresAnswerTheErrno) {
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  EXPECT_EQ(util::write_all(pipefd[0], "x"), EBADF);  // the read end
  EXPECT_EQ(util::read_all(pipefd[1], [](const char*, std::size_t) {}), EBADF);
  ::close(pipefd[0]);
  ::close(pipefd[1]);
}

}  // namespace
