// Launch prefix and spill file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/launch_prefix.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "temp_dir.hpp"

namespace dr = regex_analysis::spill;

namespace {

TEST(LaunchPrefix, UserPartReplacesEveryNonAlphanumericCharacter) {
  EXPECT_EQ(dr::launch_user_part("J. Doe", std::nullopt), "J__Doe");
  EXPECT_EQ(dr::launch_user_part(std::nullopt, "Anna-Lena Müller"), "Anna_Lena_M_ller");
  EXPECT_EQ(dr::launch_user_part("first", "second"), "first");
  EXPECT_EQ(dr::launch_user_part("", "second"), "");
  EXPECT_EQ(dr::launch_user_part(std::nullopt, std::nullopt), "unknown");
  EXPECT_EQ(dr::launch_user_part("日本", std::nullopt), "__");
}

TEST(LaunchPrefix, CarriesTimeProcessIdAndNonce) {
  EXPECT_EQ(dr::form_launch_prefix(1718000000, 4242, 0x9f3a1c07, "J__Doe"),
            "1718000000_4242_9f3a1c07_J__Doe");
  EXPECT_EQ(dr::form_launch_prefix(0, 1, 0xab, "u"), "0_1_000000ab_u");
  const std::string& p = dr::launch_prefix();
  EXPECT_TRUE(std::regex_match(p, std::regex(R"(\d+_\d+_[0-9a-f]{8}_[A-Za-z0-9_]*)"))) << p;
  EXPECT_TRUE(p.starts_with(dr::own_launch_key() + "_"));
  EXPECT_EQ(&p, &dr::launch_prefix());  // formed once
}

TEST(LaunchPrefix, KeyIsReadOnlyFromNamesThatCarryIt) {
  EXPECT_EQ(dr::launch_key_of("1718000000_4242_9f3a1c07_J__Doe_ra_1_node_3.jsonl"),
            "1718000000_4242_9f3a1c07");
  // Names of launches that wrote no process id, or malformed ones.
  EXPECT_EQ(dr::launch_key_of("1718000000_J__Doe_ra_1_node_3.jsonl"), std::nullopt);
  EXPECT_EQ(dr::launch_key_of("1718000000_4242_9F3A1C07_x"), std::nullopt);
  EXPECT_EQ(dr::launch_key_of("1718000000_4242_9f3a1c0_x"), std::nullopt);
  EXPECT_EQ(dr::launch_key_of("1718000000_4242_9f3a1c07"), std::nullopt);
}

// In a child launch started by the test below, print this launch's prefix
// and end before any test runs.
// With SPILL_TEST_LOCK_IN it first takes its launch lock in that folder,
// through a table that lives to the end, and ends through a normal exit.
const bool kChildPrintsPrefix = [] {
  if (!std::getenv("SPILL_TEST_PRINT_PREFIX")) return false;
  std::printf("PREFIX=%s\n", dr::launch_prefix().c_str());
  std::fflush(stdout);
  if (const char* dir = std::getenv("SPILL_TEST_LOCK_IN")) {
    static dr::LaunchLocks locks;
    locks.hold(dir);
    const auto lock = std::filesystem::path(dir) / dr::lock_file_name(dr::own_launch_key());
    std::printf("HELD=%d\n", std::filesystem::exists(lock) ? 1 : 0);
    std::fflush(stdout);
    std::exit(0);
  }
  std::_Exit(0);
}();

std::string child_prefix(const std::string& lock_in = "", bool* held = nullptr) {
  std::string cmd = "SPILL_TEST_PRINT_PREFIX=1 ";
  if (!lock_in.empty()) cmd += "SPILL_TEST_LOCK_IN='" + lock_in + "' ";
  cmd += "/proc/" + std::to_string(::getpid()) + "/exe 2>/dev/null";
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return {};
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    if (line.starts_with("PREFIX=")) out = line.substr(7, line.find('\n') - 7);
    if (held && line.starts_with("HELD=")) *held = line.starts_with("HELD=1");
  }
  ::pclose(f);
  return out;
}

TEST(LaunchPrefix, TwoLaunchesNeverShareAPrefix) {
  const std::string a = child_prefix();
  const std::string b = child_prefix();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_NE(a, dr::launch_prefix());
}

TEST(LaunchLock, ANormalExitRemovesTheLaunchLock) {
  spill_test::TempDir dir;
  bool held = false;
  const std::string prefix = child_prefix(dir.path().string(), &held);
  EXPECT_TRUE(held);  // the child held its lock while it ran
  const auto key = dr::launch_key_of(prefix + "_");
  ASSERT_TRUE(key.has_value()) << prefix;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / dr::lock_file_name(*key)));
  // Only the child's lock: the folder holds nothing else.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SpillPaths, NamesJoinPrefixSessionAndNode) {
  const std::string p = dr::launch_prefix();
  EXPECT_EQ(dr::jsonl_path("/spill", "ra_1", "node_3"),
            std::filesystem::path("/spill/tv_" + p + "_ra_1_node_3.jsonl"));
  EXPECT_EQ(dr::index_path("/spill", "ra_1", "node_3"),
            std::filesystem::path("/spill/tv_" + p + "_ra_1_node_3.jsonl.idx"));
  EXPECT_EQ(dr::tmp_sibling("/spill/a.jsonl.idx"), std::filesystem::path("/spill/a.jsonl.idx.tv-tmp"));
}

TEST(SpillPaths, IdsCannotLeaveTheFolder) {
  const struct {
    const char* id;
    const char* component;
  } cases[] = {
      {"node_3", "node_3"}, {"../x", "___x"}, {"a\\b/c", "a_b_c"},
      {"ä-ö", "___"},       {"", ""},         {"id.with.dots", "id_with_dots"},
  };
  for (const auto& c : cases) EXPECT_EQ(dr::file_component(c.id), c.component) << c.id;
  const auto path = dr::jsonl_path("/spill", "ra_1", "../../etc/x");
  EXPECT_EQ(path.parent_path(), std::filesystem::path("/spill"));
}

TEST(SpillPaths, RewritesMoveToFreshNames) {
  const std::filesystem::path first = dr::jsonl_path("/s", "ra_1", "node_2");
  const auto [rows1, idx1] = dr::fresh_pair_for(first);
  const auto [rows2, idx2] = dr::fresh_pair_for(rows1);
  EXPECT_NE(rows1, first);
  EXPECT_NE(rows2, rows1);
  EXPECT_EQ(idx1, std::filesystem::path(rows1.string() + ".idx"));
  EXPECT_EQ(rows1.parent_path(), std::filesystem::path("/s"));
  // Still a spill name of this launch, with a single generation mark.
  const std::string stem = "tv_" + dr::launch_prefix() + "_ra_1_node_2-";
  EXPECT_TRUE(rows1.filename().string().starts_with(stem)) << rows1;
  EXPECT_TRUE(rows2.filename().string().starts_with(stem)) << rows2;
  EXPECT_TRUE(rows2.filename().string().ends_with(".jsonl"));
  const std::string name2 = rows2.filename().string();
  EXPECT_EQ(std::count(name2.begin(), name2.end(), '-'), 1);
}

}  // namespace
