// The write check a run makes before it spills.
#include <gtest/gtest.h>

#include "regex_analysis/spill/write_probe.hpp"
#include "temp_dir.hpp"

namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;
using spill_test::TempDir;

namespace {

TEST(VerifyWriteAccess, CreatesTheFolderAndLeavesNoProbe) {
  TempDir dir;
  const fs::path target = dir.path() / "a" / "b";
  ASSERT_TRUE(dr::verify_write_access(target).has_value());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(fs::exists(target / ".tv_write_test"));
}

TEST(VerifyWriteAccess, ReportsFoldersThatCannotBeMadeOrWritten) {
  TempDir dir;
  spill_test::touch(dir.path() / "file");
  auto r = dr::verify_write_access(dir.path() / "file" / "sub");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Cannot create directory " + (dir.path() / "file" / "sub").string() +
                           ": Not a directory (os error 20)");

  // The probe name taken by a folder: the probe file cannot be written.
  fs::create_directory(dir.path() / ".tv_write_test");
  r = dr::verify_write_access(dir.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Directory " + dir.path().string() +
                           " exists but is not writable: Is a directory (os error 21)");
}

}  // namespace
