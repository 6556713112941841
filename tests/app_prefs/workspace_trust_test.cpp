/*
 * Drives the workspace trust commands through the fixture's call_ok and call_err, and compares
 * whole answers and whole error texts. Trust follows the content of a file, not its path, so the
 * tests rewrite one path and expect the verdict to change with the bytes. Trusted digests live in
 * the preferences file, which the tests also watch: a call that changes nothing must leave its
 * inode alone, and a workspace that cannot be read must not bring it into being.
 */
#include <sys/stat.h>

#include "prefs_fixture.hpp"

namespace prefs_test {
namespace {

// What the commands answer for a file holding just the three bytes abc. RemoveComparesByteForByte
// needs the letters in it, because upper-casing must yield a different string.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

using Trust = PrefsFixture;

// Two equal numbers show that the file was not replaced by a new one; a rewrite in place would go
// unnoticed. A failing stat gives 0, so the comparison means something only once the file exists.
ino_t inode(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Trust, AddCheckAndChangeByDigest) {
  fs::path ws = root / "a.tvworkspace";
  write_file(ws, "abc");
  EXPECT_EQ(call_ok("workspace_add_trust", {{"filePath", ws.string()}}), kAbc);
  // Comparing the dumped text also fixes the key order and rules out extra keys.
  EXPECT_EQ(call_ok("workspace_check_trust", {{"filePath", ws.string()}}).dump(),
            std::string(R"({"hash":")") + kAbc + R"(","isTrusted":true})");
  EXPECT_EQ(call_ok("workspace_list_trusted"), Json({kAbc}));

  // Adding again answers the same digest and leaves the file as it was.
  ino_t before = inode(prefs_file());
  EXPECT_EQ(call_ok("workspace_add_trust", {{"filePath", ws.string()}}), kAbc);
  EXPECT_EQ(inode(prefs_file()), before);
  EXPECT_EQ(call_ok("workspace_list_trusted"), Json({kAbc}));

  // Same path and same length with one byte changed, so neither name nor size can decide the
  // verdict.
  write_file(ws, "abd");
  Json changed = call_ok("workspace_check_trust", {{"filePath", ws.string()}});
  EXPECT_NE(changed["hash"], kAbc);
  EXPECT_EQ(changed["isTrusted"], false);

  write_file(ws, "");
  EXPECT_EQ(call_ok("workspace_check_trust", {{"filePath", ws.string()}})["hash"], kEmpty);
}

// Trust grants the commands of the very bytes that were hashed: an untrusted
// file grants nothing, a trusted one its commands for every run, and a file
// changed since it was trusted grants none of its new commands.
TEST_F(Trust, ATrustedFileGrantsTheCommandsOfItsBytes) {
  fs::path ws = root / "cmd.tvworkspace";
  fs::path marker = root / "ran";
  const std::string touch = "touch '" + marker.string() + "'";
  const std::string refused = "Shell-command consent not granted. Use Workspace Manager \u2192 Run All to grant consent first.";
  // The stored command starts with a space and the one run below does not, so the grant has to
  // match in spite of it.
  Json doc = {{"version", 2}, {"entries", Json::array({{{"sourceType", "command"}, {"sourceCommand", " " + touch}}})}};
  write_file(ws, doc.dump(2));

  EXPECT_EQ(call_ok("workspace_check_trust", {{"filePath", ws.string()}})["isTrusted"], false);
  EXPECT_EQ(call_err("run_command_capture", {{"command", touch}}), refused);
  EXPECT_FALSE(fs::exists(marker));

  call_ok("workspace_add_trust", {{"filePath", ws.string()}});
  // Run twice, because a grant must not be used up by the first run.
  for (int i = 0; i < 2; i++) call_ok("run_command_capture", {{"command", touch}});
  EXPECT_TRUE(fs::exists(marker));

  doc["entries"].push_back({{"sourceType", "command"}, {"sourceCommand", "echo new"}});
  write_file(ws, doc.dump(2));
  EXPECT_EQ(call_ok("workspace_check_trust", {{"filePath", ws.string()}})["isTrusted"], false);
  EXPECT_EQ(call_err("run_command_capture", {{"command", "echo new"}}), refused);
}

TEST_F(Trust, RemoveComparesByteForByte) {
  // Written by hand to get a list with a duplicate and an entry that is no digest.
  write_file(prefs_file(),
             std::string(R"({"workspace": {"trusted_tvbatch_hashes": [")") + kAbc +
                 R"(", "other", ")" + kAbc + R"("]}})");
  std::string upper = kAbc;
  // The cast matters because toupper is undefined for negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ino_t before = inode(prefs_file());
  EXPECT_EQ(call_ok("workspace_remove_trust", {{"hash", upper}}), Json(nullptr));
  EXPECT_EQ(inode(prefs_file()), before);
  EXPECT_EQ(call_ok("workspace_remove_trust", {{"hash", kAbc}}), Json(nullptr));
  // One removal takes out both copies of the digest and leaves the other entry.
  EXPECT_EQ(call_ok("workspace_list_trusted"), Json({"other"}));
}

TEST_F(Trust, UnreadableFilesAreNamedAndTouchNoPreferences) {
  fs::path missing = root / "missing.tvworkspace";
  const std::string msg = "Cannot read workspace file: No such file or directory (os error 2)";
  EXPECT_EQ(call_err("workspace_add_trust", {{"filePath", missing.string()}}), msg);
  EXPECT_EQ(call_err("workspace_check_trust", {{"filePath", missing.string()}}), msg);
  EXPECT_EQ(call_err("workspace_check_trust", {{"filePath", root.string()}}),
            "Cannot read workspace file: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(prefs_file()));
  EXPECT_EQ(call_err("workspace_add_trust", Json::object()),
            "invalid args `filePath` for command `workspace_add_trust`: command workspace_add_trust "
            "missing required key filePath");
}

// A FIFO is refused at once and a device or an oversized file is not read
// into memory: each is named in the command's own text.
TEST_F(Trust, OnlyRegularFilesWithinTheCapAreRead) {
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain open
  // would hang the test.
  fs::path fifo = root / "p.tvworkspace";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path big = root / "big.tvworkspace";
  write_file(big, "x");
  // One byte over the cap: 16 << 20 is 16777216, and the file grows to 16777217 bytes without
  // writing them out.
  fs::resize_file(big, (16u << 20) + 1);
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {fifo, "Cannot read workspace file: not a regular file"},
      {"/dev/zero", "Cannot read workspace file: not a regular file"},
      {"/dev/urandom", "Cannot read workspace file: not a regular file"},
      {big, "Cannot read workspace file: " + big.string() + " is larger than 16777216 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_err("workspace_check_trust", {{"filePath", c.path.string()}}), c.error) << c.path;
    EXPECT_EQ(call_err("workspace_add_trust", {{"filePath", c.path.string()}}), c.error) << c.path;
  }
  EXPECT_FALSE(fs::exists(prefs_file()));
  // A file at the cap is still read, and the next command is answered.
  fs::resize_file(big, 16u << 20);
  // Exactly 16777216 bytes pass, so the cap itself is an allowed size.
  EXPECT_EQ(call_ok("workspace_check_trust", {{"filePath", big.string()}})["isTrusted"], false);
  EXPECT_EQ(call_ok("workspace_list_trusted"), Json::array());
}

}  // namespace
}  // namespace prefs_test
