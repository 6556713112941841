// Whole reads of a caller-named file: only regular files, never past a cap.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "file_model/regular_file.hpp"

namespace fs = std::filesystem;
using file_model::regular_file::read_error;
using file_model::regular_file::read_regular;

namespace {

// The folder name depends only on the process id, so test processes running side by side keep
// apart, while the tests of one process reuse the same name. Each test relies on the destructor of
// the one before it having removed the folder, and two of these alive at once would share it.
struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("regular-read-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(dir); }
  ~TempDir() { fs::remove_all(dir); }
};

}  // namespace

TEST(RegularRead, ReadsAFileWithinItsCap) {
  TempDir t;
  const auto p = t.dir / "a.json";
  std::ofstream(p) << "{\"a\":1}";
  // The text is exactly 7 bytes long, so this also shows that the cap is inclusive.
  auto r = read_regular(p, 7);
  ASSERT_TRUE(r) << read_error(r.error(), p, 7);
  EXPECT_EQ(*r, "{\"a\":1}");
}

TEST(RegularRead, RefusesWhatIsNotARegularFileBeforeReading) {
  TempDir t;
  const auto fifo = t.dir / "p.tvfilter";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither a FIFO without a writer nor an endless device is read.
  for (const fs::path& p : {fifo, fs::path("/dev/zero"), t.dir}) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that opened it that way would hang the test instead of failing it.
    auto r = read_regular(p, 1 << 20);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(read_error(r.error(), p, 1 << 20), "not a regular file") << p;
  }
}

TEST(RegularRead, RefusesAFileOverItsCapByItsSize) {
  TempDir t;
  const auto p = t.dir / "big.ttf";
  // A sparse file of 300 MB: refused from its size, without reading it.
  {
    std::ofstream(p).put('x');
  }
  // Growing the file adds a hole, so its size becomes 314572800 bytes with almost nothing stored
  // on disk.
  fs::resize_file(p, 300u << 20);
  const std::size_t cap = 64u << 20;
  auto r = read_regular(p, cap);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().too_large);
  EXPECT_EQ(read_error(r.error(), p, cap), p.string() + " is larger than 67108864 bytes");
}

TEST(RegularRead, MissingFileGivesTheSystemText) {
  // With the last argument true, the expected text is the system's own, without the path.
  auto r = read_regular("/nonexistent/x", 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(read_error(r.error(), "/nonexistent/x", 10, true), "No such file or directory");
}

TEST(RegularRead, AFolderCanBeNamedInTheSystemsWords) {
  using file_model::regular_file::folder_errno;
  TempDir t;
  const auto fifo = t.dir / "p";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    int err;
    fs::path path;
    // A folder turns error 0 into EISDIR, other kinds of file leave it at 0, and an error already
    // present is kept even when the path is a folder.
    int want;
  } cases[] = {{0, t.dir, EISDIR}, {0, fifo, 0}, {0, "/dev/zero", 0}, {ENOENT, t.dir, ENOENT}};
  for (const auto& c : cases) EXPECT_EQ(folder_errno(c.err, c.path), c.want) << c.path << " " << c.err;
}
