/*
 * Exercises the atomic file writer on a real temporary folder, and three path helpers with tables
 * of fixed strings. The AtomicFs tests each get an empty folder of their own, write through
 * write_atomic or the option-taking write_file, then read the disk back and look for leftover
 * ".tv-tmp" names. Failures come from handing the writer a copy of its system-call table with one
 * entry replaced, so they need no real disk fault. The remaining tests compare one call's result
 * with the expected value and need no folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "util/atomic_fs.hpp"
#include "util/path_display.hpp"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, the
// same as an empty file, so a check against "" cannot tell the two apart.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool has_tmp(const fs::path& dir) {
  // The search goes into subfolders because the temporary is made beside its target, which may lie
  // deeper than dir. It goes by name alone, so a link that ends in ".tv-tmp" counts too.
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().string().ends_with(".tv-tmp")) return true;
  return false;
}

struct AtomicFs : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The process id and test name keep runs side by side out of each other's folder; the removal
    // below clears what an interrupted run with the same name may have left.
    dir = fs::temp_directory_path() / ("sablemoor-atomic-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(AtomicFs, CreatesParentsAndLeavesNoTemporary) {
  fs::path target = dir / "a" / "b" / "c.json";
  ASSERT_TRUE(util::atomic_fs::write_atomic(target, "{\"x\":1}"));
  EXPECT_EQ(read_file(target), "{\"x\":1}");
  EXPECT_FALSE(has_tmp(dir));
  // The second write goes over a longer file, so a size of 0 shows that no old bytes stay behind.
  ASSERT_TRUE(util::atomic_fs::write_atomic(target, ""));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicFs, FailureAtAnyStepKeepsOldContentAndLeavesNoTemporary) {
  fs::path target = dir / "notes.json";
  ASSERT_TRUE(util::atomic_fs::write_atomic(target, "old"));
  // A temporary is named after its target plus a dot, something that varies, and ".tv-tmp". The
  // test therefore compares only the beginning of the error and looks for the suffix separately.
  const std::string tmp_prefix = target.string() + ".";
  // The system calls of a write with one step failing.
  auto failing = [](std::string_view step) {
    // This is a copy of the table, so the replaced entry affects only the write it is passed to
    // and the plain writes before and after use the real calls.
    util::atomic_fs::SystemCalls calls = util::atomic_fs::kSystemCalls;
    // write_all reports failure by returning the error number itself, while the fsync and renameat
    // entries return -1 and leave the number in errno. The stubs have to follow the convention of
    // the entry they replace.
    if (step == "write") calls.write_all = [](int, std::string_view) { return EIO; };
    if (step == "fsync") calls.fsync = [](int) { return errno = EIO, -1; };
    if (step == "rename") calls.renameat = [](int, const char*, int, const char*) { return errno = EACCES, -1; };
    return calls;
  };
  struct Case {
    const char* step;
    std::string prefix;
  };
  for (const Case& c : {Case{"write", "write(" + tmp_prefix}, Case{"fsync", "fsync(" + tmp_prefix},
                        Case{"rename", "rename(" + tmp_prefix}}) {
    auto r = util::atomic_fs::write_atomic(target, "new content", failing(c.step));
    ASSERT_FALSE(r) << c.step;
    EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
    EXPECT_NE(r.error().find(".tv-tmp"), std::string::npos) << r.error();
    EXPECT_EQ(read_file(target), "old") << c.step;
    EXPECT_FALSE(has_tmp(dir)) << c.step;
  }
  // A normal write to the same target after three failed ones shows that they left nothing behind
  // that blocks it.
  ASSERT_TRUE(util::atomic_fs::write_atomic(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(has_tmp(dir));
}

TEST_F(AtomicFs, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  fs::path outside = dir / "outside";
  fs::create_directories(outside);
  fs::path victim = outside / "victim.txt";
  // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before any write under test begins.
  std::ofstream(victim) << "keep";
  fs::path target = dir / "in" / "prefs.json";
  fs::create_directories(target.parent_path());
  // The name a fixed-name writer would use, and a dangling one beside it.
  fs::create_symlink(victim, target.string() + ".tv-tmp");
  // Writing through this dangling link would create new.txt in the outside folder, which is what
  // the check for that file further down detects.
  fs::create_symlink(outside / "new.txt", target.string() + ".x.tv-tmp");
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(util::atomic_fs::write_atomic(target, "v" + std::to_string(i)));
  EXPECT_EQ(read_file(target), "v19");
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  // has_tmp is no use in this test, since the planted links carry the suffix themselves. That the
  // link is still there shows the writer neither took over nor removed a name it had not made.
  EXPECT_TRUE(fs::is_symlink(target.string() + ".tv-tmp"));
}

TEST_F(AtomicFs, ConcurrentWritersOfOneTargetNeverTearIt) {
  fs::path target = dir / "shared.json";
  // The file has to exist before the reader starts, because a missing file reads as "" and would
  // be counted as a bad read.
  ASSERT_TRUE(util::atomic_fs::write_atomic(target, std::string(4096, 'a')));
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, bad_reads{0};
  // Every version is one repeated letter, 4096 to 4195 bytes long. A partial file shows up as
  // fewer than 4096 bytes, and a mix of two writers as a second letter: "aaab" has its first
  // non-'a' at position 3.
  auto writer = [&](char c) {
    for (int i = 0; i < 100; ++i)
      if (!util::atomic_fs::write_atomic(target, std::string(4096 + i, c))) ++failures;
  };
  std::thread reader([&] {
    while (!done) {
      std::string t = read_file(target);
      if (t.size() < 4096 || t.find_first_not_of(t[0]) != std::string::npos) ++bad_reads;
    }
  });
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  // The flag is set only after both writers are joined, so the reader overlaps all their writes.
  // It is joined in turn before the counters are compared and the folder is removed.
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bad_reads, 0);
  EXPECT_FALSE(has_tmp(dir));
}

TEST_F(AtomicFs, ParentThatIsAFileIsReported) {
  ASSERT_TRUE(util::atomic_fs::write_atomic(dir / "f", "x"));
  auto r = util::atomic_fs::write_atomic(dir / "f" / "g.json", "y");
  ASSERT_FALSE(r);
  // The message names the parent "f", not "g.json": the write stops while preparing the folders,
  // before there is a temporary to name.
  EXPECT_TRUE(r.error().starts_with("create_dir_all(" + (dir / "f").string() + "): ")) << r.error();
}

// A folder that refuses the temporary (as an unwritable one does to any
// user but root) fails at its creation and leaves the target as it was.
TEST_F(AtomicFs, UnwritableFolderFailsAtCreate) {
  fs::path ro = dir / "ro";
  fs::create_directories(ro);
  ASSERT_TRUE(util::atomic_fs::write_atomic(ro / "x.json", "old"));
  util::atomic_fs::SystemCalls calls = util::atomic_fs::kSystemCalls;
  calls.openat = [](int, const char*, int, unsigned) { return errno = EACCES, -1; };
  auto r = util::atomic_fs::write_atomic(ro / "x.json", "y", calls);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("create(" + (ro / "x.json").string() + ".")) << r.error();
  // EACCES is 13 on Linux, and the error text carries both the system's wording and the number.
  EXPECT_TRUE(r.error().ends_with(".tv-tmp): Permission denied (os error 13)")) << r.error();
  EXPECT_EQ(read_file(ro / "x.json"), "old");
  EXPECT_FALSE(has_tmp(dir));
}

// What the door finds on its way decides: a link in the folders is
// refused as checked and resolved for the program's own files; a link at
// the name is refused or replaced, never written through; a special file
// at the name is refused. Nothing is left beside the target.
TEST_F(AtomicFs, TheDoorNeverWritesThroughALink) {
  namespace af = util::atomic_fs;
  const fs::path real = dir / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, dir / "via");
  std::ofstream(real / "victim.txt") << "keep";
  fs::create_symlink(real / "victim.txt", real / "link.txt");
  // Nobody reads from this FIFO, so a plain open for writing would block and the test would hang
  // rather than fail.
  ASSERT_EQ(::mkfifo((real / "pipe.txt").c_str(), 0600), 0);
  // The defaults refuse a link both in the folders and at the name. The two variants below each
  // change one field, so a different outcome can be put down to that field.
  const af::WriteOptions checked{};
  af::WriteOptions replace{};
  replace.at_link = af::AtLink::Replace;
  af::WriteOptions resolve{};
  resolve.folders = af::Folders::Resolve;
  struct Case {
    const char* what;
    fs::path target;
    af::WriteOptions options;
    std::optional<std::string> reason;  // none: written
  };
  // The order matters: link.txt must be refused while it is still a link, because the last case
  // turns it into a regular file. Since "via" leads to "real", the resolved write to via/b.txt
  // ends up as real/b.txt.
  const Case cases[] = {
      {"link in the folders, as checked", dir / "via" / "a.txt", checked, "Too many levels of symbolic links (os error 40)"},
      {"link in the folders, resolved", dir / "via" / "b.txt", resolve, std::nullopt},
      {"link at the name, refused", real / "link.txt", checked, (real / "link.txt").string() + " is a symbolic link"},
      {"special file at the name", real / "pipe.txt", replace, (real / "pipe.txt").string() + " is not a regular file"},
      {"link at the name, replaced", real / "link.txt", replace, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = af::write_file(c.target, "new", c.options);
    // Success is mapped to an empty optional, so one comparison covers written and refused cases
    // and also catches a refusal for the wrong reason.
    EXPECT_EQ(r ? std::nullopt : std::optional<std::string>(r.error().reason), c.reason) << c.what;
    if (!c.reason) {
      EXPECT_EQ(read_file(c.target), "new") << c.what;
    }
  }
  EXPECT_EQ(read_file(real / "victim.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(real / "link.txt"));
  EXPECT_FALSE(fs::exists(real / "a.txt"));
  EXPECT_EQ(read_file(real / "b.txt"), "new");
  EXPECT_FALSE(has_tmp(dir));
}

// The modes: an existing file keeps its bits, or takes new ones, or exact
// ones whatever the umask.
TEST_F(AtomicFs, TheNewFilesBitsFollowTheirRule) {
  namespace af = util::atomic_fs;
  const fs::path target = dir / "m.txt";
  // A known umask makes the results computable. New gives 0666 without 022, which is 0644. Exact
  // must stay 0606, where applying the umask would give 0604. KeepExisting ignores the 0666 it is
  // passed and stays at 0640.
  const mode_t old_mask = ::umask(022);
  struct Case {
    af::ModeRule rule;
    unsigned mode;
    fs::perms want;
  };
  const Case cases[] = {
      {af::ModeRule::KeepExisting, 0666, fs::perms(0640)},
      {af::ModeRule::New, 0666, fs::perms(0644)},
      {af::ModeRule::Exact, 0606, fs::perms(0606)},
  };
  for (const auto& c : cases) {
    std::ofstream(target) << "x";
    // Opening an existing file does not change its bits, so they are reset here; otherwise a case
    // would start from the result of the one before.
    fs::permissions(target, fs::perms(0640));
    af::WriteOptions o{};
    o.mode_rule = c.rule;
    o.mode = c.mode;
    ASSERT_TRUE(af::write_file(target, "y", o));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.want) << static_cast<int>(c.rule);
  }
  ::umask(old_mask);
}

TEST(DocumentExtension, Table) {
  // Letter case is ignored and only the last extension counts. A name that is nothing but ".pdf"
  // has no extension, a trailing slash leaves no file name, and "pdfx" shows that the whole
  // extension must match.
  const std::pair<const char*, bool> cases[] = {
      {"/r/Report.HTML", true}, {"/r/notes.markdown", true}, {"/r/a.tar.jpeg", true},
      {"/r/a.exe", false},      {"/r/.pdf", false},          {"/r/csv", false},
      {"/r/a.pdf/", false},     {"/r/..", false},            {"/r/a.pdfx", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(command_layer::write_guard::has_document_extension(path), want) << path;
}

TEST(LexicalNormalize, Table) {
  // A ".." at the root is dropped, but one that climbs above a relative start is kept: in
  // "a/../../b" the first cancels "a", the second has nothing left to cancel, and "../b" remains.
  // A relative path that cancels out fully becomes "", not ".".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b"},   {"/../x", "/x"},
      {"a/../../b", "../b"},   {"../../x", "../../x"}, {"", ""},
      {"/", "/"},              {"/a/b/../..", "/"},    {"./a", "a"},
      {"a/..", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(command_layer::write_guard::lexical_normalize(in), out) << in;
}

TEST(PathDisplay, Table) {
  EXPECT_EQ(util::path_display::display(std::string_view("\\\\?\\C:\\logs\\app.log")), "C:\\logs\\app.log");
  EXPECT_EQ(util::path_display::display(std::string_view("\\\\?\\UNC\\srv\\share\\app.log")), "\\\\srv\\share\\app.log");
  EXPECT_EQ(util::path_display::display(std::string_view("/var/log/app.log")), "/var/log/app.log");
  // The byte 0xff is never valid in UTF-8, so it is shown as the replacement character U+FFFD,
  // whose encoding is EF BF BD.
  EXPECT_EQ(util::path_display::display(std::string_view("/x/\xff.log")), "/x/\xEF\xBF\xBD.log");
}

}  // namespace
