// The report folder and workspace file checks of a headless batch start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/batch_paths.hpp"

namespace fs = std::filesystem;

namespace {

// Gives each test a new folder of its own with a regular file in it and a symbolic link whose
// target does not exist.
class BatchPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sablemoor-batch-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "file") << "x";
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(BatchPaths, ReportFolderIsMadeOnlyWhenMissing) {
  struct Case {
    std::string given;
    bool created;
  };
  // The order matters: the fourth case makes a/b and the fifth finds it there, so the same folder
  // answers true and then false. Empty and blank values succeed without making anything.
  const Case cases[] = {
      {"", false},
      {" \t", false},
      {dir_.string(), false},
      {"  " + (dir_ / "a" / "b").string() + " ", true},  // trimmed, made with its parents
      {(dir_ / "a" / "b").string(), false},
  };
  for (const auto& c : cases) {
    auto made = app::batch_paths::ensure_report_dir(c.given);
    ASSERT_TRUE(made) << c.given << ": " << made.error();
    EXPECT_EQ(*made, c.created) << c.given;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
}

TEST_F(BatchPaths, ReportFolderThatCannotBeThereIsRefused) {
  const std::string file = (dir_ / "file").string();
  const std::string dangling = (dir_ / "dangling").string();
  // The link exists but leads nowhere, and it is refused as it stands. In the third case the
  // parent is a regular file, which Linux reports as error 20.
  const std::pair<std::string, std::string> cases[] = {
      {file, "--reportdir " + file + " is not a folder"},
      {dangling, "--reportdir " + dangling + " is not a folder"},
      {file + "/sub", "--reportdir " + file + "/sub: the folder could not be created: Not a directory (os error 20)"},
  };
  for (const auto& [given, text] : cases) {
    auto made = app::batch_paths::ensure_report_dir(given);
    ASSERT_FALSE(made) << given;
    EXPECT_EQ(made.error(), text);
  }
  // A create that followed the link would have made its target.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(BatchPaths, WorkspaceFileMustBeRegular) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(app::batch_paths::check_workspace_file(dir_ / "file"));
  // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so it is not
  // enough that a path exists.
  const std::pair<fs::path, std::string> cases[] = {
      {dir_ / "fifo", "not a regular file"},
      {dir_, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir_ / "missing", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, reason] : cases) {
    auto r = app::batch_paths::check_workspace_file(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "Workspace could not be opened: " + path.string() + ": " + reason);
  }
}

}  // namespace
