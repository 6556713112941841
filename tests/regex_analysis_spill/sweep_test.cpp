// The orphan sweep: which names it removes and which it keeps, live
// launches (holding their lock) included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/launch_prefix.hpp"
#include "regex_analysis/spill/orphan_sweep.hpp"
#include "temp_dir.hpp"

namespace dr = regex_analysis::spill;
namespace fs = std::filesystem;
using spill_test::TempDir;
using spill_test::touch;

namespace {

constexpr std::uint64_t kNow = 700'000;
constexpr std::uint64_t kAge = 604'800;  // cut-off 95,200
constexpr const char* kOwnPrefix = "95000_4242_0badf00d_me";
constexpr const char* kOwnKey = "95000_4242_0badf00d";

// Holds another launch's lock the way a live process does.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& p) {
    fd_ = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

TEST(OrphanSweep, RemovesOldOrphansAndKeepsEverythingElse) {
  TempDir dir;
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {"tv_95199_oldform_ra_1_node_1.jsonl", true},           // before the cut-off
      {"tv_95200_oldform_ra_1_node_1.jsonl.idx", false},      // at the cut-off
      {"tv_+95100_u_ra_1_node_1.jsonl.idx", true},            // "+" accepted
      {"tv_abc_u_ra_1_node_1.jsonl", false},                  // no number
      {"tv__u.jsonl", false},                                 // empty number
      {"tv_95100.jsonl", false},                              // number runs into ".jsonl"
      {"tv_18446744073709551616_u.jsonl", false},             // overflow
      {"tv_95199_u_ra_1_node_1.jsonl.tv-tmp", false},         // temporary
      {"tv_95199_u_ra_1_node_1.json", false},                 // not a spill name
      {"xtv_95199_u.jsonl", false},
      {"notes.txt", false},
      {"tv_95000_4242_0badf00d_me_ra_1_node_2.jsonl", false},  // this launch, however old
      // A launch that still runs holds its lock: kept, whatever its age.
      {"tv_90000_111_cafebabe_bob_ra_1_node_1.jsonl", false},
      {"tv_90000_111_cafebabe_bob_ra_1_node_1.jsonl.idx", false},
      {"tv_90000_111_cafebabe.lock", false},
      // A launch that ended: its files and its stale lock go.
      {"tv_90000_222_deadbeef_bob_ra_2_node_1.jsonl", true},
      {"tv_90000_222_deadbeef_bob_ra_2_node_1-3.jsonl.idx", true},
      {"tv_90000_222_deadbeef.lock", true},
      // Its lock file already gone: judged by age alone.
      {"tv_90000_333_00c0ffee_bob_ra_3_node_1.jsonl", true},
      // A recent launch's lock, not held: too young to touch.
      {"tv_699000_444_11111111.lock", false},
  };
  for (const auto& f : files) touch(dir.path() / f.name);
  fs::create_directory(dir.path() / "tv_1_folder.jsonl");  // not a file: stays
  HeldLock live(dir.path() / "tv_90000_111_cafebabe.lock");
  ASSERT_TRUE(live.ok());

  testing::internal::CaptureStderr();
  const auto count = dr::sweep_orphan_spill_files_at(dir.path(), kAge, kNow, kOwnPrefix, kOwnKey);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(count, 5u);  // spill files only; the stale lock is not counted
  EXPECT_EQ(err, "[spill] swept 5 orphan file(s) older than 604800s from " +
                     dir.path().string() + "\n");
  for (const auto& f : files)
    EXPECT_EQ(!fs::exists(dir.path() / f.name), f.removed) << f.name;
  EXPECT_TRUE(fs::is_directory(dir.path() / "tv_1_folder.jsonl"));
}

TEST(OrphanSweep, SilentWhenNothingIsDeleted) {
  TempDir dir;
  touch(dir.path() / "tv_699999_u_ra_1_node_1.jsonl");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dr::sweep_orphan_spill_files_at(dir.path(), kAge, kNow, kOwnPrefix, kOwnKey), 0u);
  EXPECT_EQ(dr::sweep_orphan_spill_files(dir.path() / "missing", kAge), 0u);
  // The clock before the epoch: nothing is judged old.
  touch(dir.path() / "tv_1_u_ra_1_node_1.jsonl");
  EXPECT_EQ(dr::sweep_orphan_spill_files_at(dir.path(), kAge, std::nullopt, kOwnPrefix, kOwnKey), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(dir.path() / "tv_1_u_ra_1_node_1.jsonl"));
}

TEST(OrphanSweep, AgeBeyondNowMeansCutOffZero) {
  TempDir dir;
  touch(dir.path() / "tv_0_u_ra_1_node_1.jsonl");
  testing::internal::CaptureStderr();
  EXPECT_EQ(dr::sweep_orphan_spill_files_at(dir.path(), kNow + 1, kNow, kOwnPrefix, kOwnKey), 0u);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(dir.path() / "tv_0_u_ra_1_node_1.jsonl"));
}

TEST(LaunchLock, ThisLaunchHoldsItsLockInEveryFolderItSpillsTo) {
  TempDir dir;
  dr::LaunchLocks locks;
  locks.hold(dir.path());
  locks.hold(dir.path() / ".");  // the same folder again: no second lock
  const fs::path lock = dir.path() / dr::lock_file_name(dr::own_launch_key());
  ASSERT_TRUE(fs::exists(lock));
  util::UniqueFd fd;
  EXPECT_EQ(dr::probe_launch_lock(lock, fd), dr::LockProbe::Held);
  EXPECT_EQ(fd.get(), -1);
  EXPECT_EQ(dr::probe_launch_lock(dir.path() / "tv_1_2_00000000.lock", fd), dr::LockProbe::Absent);
  // A real sweep (own prefix) leaves this launch's files and lock alone.
  touch(dir.path() / ("tv_" + dr::launch_prefix() + "_ra_1_node_1.jsonl"));
  EXPECT_EQ(dr::sweep_orphan_spill_files(dir.path(), 0), 0u);
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_TRUE(fs::exists(dir.path() / ("tv_" + dr::launch_prefix() + "_ra_1_node_1.jsonl")));
}

// Each table holds its own folders: its end removes and lets go only the
// locks it took, and a later table takes its lock again where an ended one
// held it.
TEST(LaunchLock, EachTableHoldsAndEndsOnlyItsOwnLocks) {
  TempDir a, b;
  const fs::path in_a = a.path() / dr::lock_file_name(dr::own_launch_key());
  const fs::path in_b = b.path() / dr::lock_file_name(dr::own_launch_key());
  util::UniqueFd fd;
  {
    dr::LaunchLocks first;
    first.hold(a.path());
    {
      dr::LaunchLocks second;
      second.hold(b.path());
      EXPECT_EQ(dr::probe_launch_lock(in_a, fd), dr::LockProbe::Held);
      EXPECT_EQ(dr::probe_launch_lock(in_b, fd), dr::LockProbe::Held);
    }
    EXPECT_FALSE(fs::exists(in_b));
    EXPECT_EQ(dr::probe_launch_lock(in_a, fd), dr::LockProbe::Held);
  }
  EXPECT_FALSE(fs::exists(in_a));
  dr::LaunchLocks third;
  third.hold(a.path());
  EXPECT_EQ(dr::probe_launch_lock(in_a, fd), dr::LockProbe::Held);
  EXPECT_FALSE(fs::exists(in_b));
}

}  // namespace
