// A preferences fixture whose trusted folders all lie in the test's own
// folder: a report folder from the preferences, the preferences folder, the
// Documents report folder of the test's home, and a temporary folder.
#pragma once

#include <sys/stat.h>

#include "../app_prefs/prefs_fixture.hpp"
#include "command_layer/write_guard_picks.hpp"

namespace files_test {

using namespace prefs_test;

struct FilesFixture : PrefsFixture {
  fs::path reports, tmp, outside;

  void SetUp() override {
    PrefsFixture::SetUp();
    reports = root / "reports";
    tmp = root / "tmp";
    outside = root / "outside";
    for (auto& d : {reports, tmp, outside}) fs::create_directories(d);
    set_env("TMPDIR", tmp.string());
    write_file(prefs_file(), R"({"data": {"reportDirectory": ")" + reports.string() + R"("}})");
  }
  // The picks and generated files of this test's shared state.
  command_layer::write_guard::VouchedFiles& vouched() { return command_layer::write_guard::vouched_of(state); }

  std::string roots_line() const {
    return "Trusted roots: " + reports.string() + ", " + dir.string() + ", " +
           (home / "Documents/Sablemoor Reports").string() + ", " + tmp.string();
  }
  std::string outside_refusal(const std::string& target) const {
    return "Refusing to write outside the trusted directories. Target: " + target + "\n" + roots_line();
  }
};

inline unsigned mode_of(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffffffffu;
}

}  // namespace files_test
