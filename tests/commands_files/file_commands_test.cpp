/*
 * Tests copying, reading, temporary files and removal against the fixture's folders, where reports
 * and tmp are trusted and outside is not. What a folder does not permit, a record in vouched()
 * can: an open pick lets a file be read, a save pick lets it be written and read back, and a
 * generated record lets it be removed. Tests add such records directly, in place of a dialog or
 * another command. Refusals are compared as whole texts, and many are followed by a look at the
 * disk to show that nothing was touched.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "command_layer/write_guard_picks.hpp"
#include "files_fixture.hpp"

namespace files_test {
namespace {

using Files = FilesFixture;

// The read counterpart of the fixture's outside_refusal, without the list of roots. For a link the
// caller passes the path together with its "(resolves to ...)" part as the source.
std::string read_refusal(const std::string& source) {
  return "Refusing to read outside the trusted directories: " + source +
         " is not in a folder this program trusts and was not chosen in a file dialog.";
}

TEST_F(Files, CopyReadsOnlyTrustedOrPickedSources) {
  write_file(outside / "secret.txt", "secret");
  EXPECT_EQ(call_err("copy_file", {{"srcPath", (outside / "secret.txt").string()},
                                   {"dstPath", (reports / "copy.txt").string()}}),
            read_refusal((outside / "secret.txt").string()));
  EXPECT_EQ(call_err("copy_file", {{"srcPath", "secret.txt"}, {"dstPath", (reports / "c.txt").string()}}),
            "Refusing to read a relative path (\"secret.txt\"); pass an absolute path under the report "
            "or spill directory.");
  EXPECT_FALSE(fs::exists(reports / "copy.txt"));

  // Picked in an open dialog: readable; an existing destination is replaced.
  vouched().record_dialog_answer(Json::array({(outside / "other").string(), (outside / "secret.txt").string()}),
                                    command_layer::write_guard::Pick::Open);
  // Longer than the six bytes that replace it, so a copy that failed to truncate would leave a
  // visible tail.
  write_file(reports / "copy.txt", "old longer content");
  EXPECT_EQ(call_ok("copy_file", {{"srcPath", (outside / "secret.txt").string()},
                                  {"dstPath", (reports / "copy.txt").string()}}),
            Json(nullptr));
  EXPECT_EQ(read_file(reports / "copy.txt"), "secret");

  // The destination still goes through the guard.
  EXPECT_EQ(call_err("copy_file", {{"srcPath", (reports / "copy.txt").string()},
                                   {"dstPath", (outside / "out.bin").string()}}),
            outside_refusal((outside / "out.bin").string()));
  // Copying a file onto itself would empty it.
  EXPECT_EQ(call_err("copy_file", {{"srcPath", (reports / "copy.txt").string()},
                                   {"dstPath", (reports / "./copy.txt").string()}}),
            "Failed to copy file: source and destination are the same file");
  // The two paths differ as strings and name one file, so comparing text would not have caught it.
  // The content proves that the refusal came before the destination was emptied.
  EXPECT_EQ(read_file(reports / "copy.txt"), "secret");
  EXPECT_EQ(call_err("copy_file", {{"srcPath", (reports / "none.txt").string()},
                                   {"dstPath", (reports / "x.txt").string()}}),
            "Failed to copy file: No such file or directory (os error 2)");
}

TEST_F(Files, ReadBinaryFileAnswersBytesInsideTheRoots) {
  // The length is given because the data starts with a NUL, which would otherwise end the string
  // at once. The literal is split because A is a hex digit and would be drawn into the escape
  // before it.
  write_file(reports / "r.bin", std::string("\x00\xff" "A", 3));
  // Bytes come back as unsigned numbers, so 0xff is 255 and not -1.
  EXPECT_EQ(call_ok("read_binary_file", {{"path", (reports / "r.bin").string()}}), Json({0, 255, 65}));
  write_file(reports / "empty.html", "");
  EXPECT_EQ(call_ok("read_binary_file", {{"path", (reports / "empty.html").string()}}), Json::array());
  EXPECT_EQ(call_err("read_binary_file", {{"path", (reports / "missing.html").string()}}),
            "Failed to read binary file: No such file or directory (os error 2)");
  write_file(outside / "o.txt", "o");
  EXPECT_EQ(call_err("read_binary_file", {{"path", (outside / "o.txt").string()}}),
            read_refusal((outside / "o.txt").string()));
  // A link inside a root to a file outside it is judged by where it leads.
  fs::create_symlink(outside / "o.txt", reports / "o.txt");
  EXPECT_EQ(call_err("read_binary_file", {{"path", (reports / "o.txt").string()}}),
            read_refusal((reports / "o.txt").string() + " (resolves to " + (outside / "o.txt").string() + ")"));
  // A file saved through a save dialog can be read back.
  vouched().record_dialog_pick((outside / "saved").string(), command_layer::write_guard::Pick::Save);
  // The pick was recorded without an extension and still covers the name with .html added.
  call_ok("write_text_file", {{"path", (outside / "saved.html").string()}, {"content", "<p>"}});
  EXPECT_EQ(call_ok("read_binary_file", {{"path", (outside / "saved.html").string()}}), Json({60, 112, 62}));
}

TEST_F(Files, TemporaryFilesArePrivateAndNamedByPrefix) {
  // The folder name ends in the effective user id, so users who share a temporary folder get
  // separate private ones.
  const fs::path priv = tmp / ("sablemoor-" + std::to_string(::geteuid()));
  struct Case {
    Json args;
    std::string prefix;
  };
  // Characters other than letters, digits, hyphen and underscore are dropped, so "my report!"
  // becomes myreport, and 40 letters are cut to 32. When nothing is left, or the prefix is empty,
  // null or absent, the default name is used.
  const Case cases[] = {
      {{{"prefix", "my report!"}, {"content", "body"}}, "myreport"},
      {{{"prefix", std::string(40, 'a')}}, std::string(32, 'a')},
      {{{"prefix", "!!!"}}, "woxlog"},
      {{{"prefix", ""}}, "woxlog"},
      {Json::object(), "woxlog"},
      {{{"prefix", nullptr}}, "woxlog"},
      {{{"prefix", "a-b_C9"}}, "a-b_C9"},
  };
  // A random UUID of version 4: the third group starts with 4 and the fourth with 8, 9, a or b.
  const std::regex uuid("_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.log");
  for (const auto& c : cases) {
    std::string path = call_ok("create_temp_text_file", c.args).get<std::string>();
    fs::path p(path);
    EXPECT_EQ(p.parent_path(), priv);
    std::string name = p.filename().string();
    // An assertion, since the next check cuts the prefix off by length. Splitting at the first
    // underscore would not do, because a prefix such as a-b_C9 holds one itself.
    ASSERT_TRUE(name.starts_with(c.prefix + "_")) << name;
    EXPECT_TRUE(std::regex_match(name.substr(c.prefix.size()), uuid)) << name;
    // Only the owner may read or write the file.
    EXPECT_EQ(mode_of(p), 0600u);
    EXPECT_EQ(read_file(p), c.args.contains("content") ? "body" : "");
  }
  EXPECT_EQ(mode_of(priv), 0700u);

  // A private folder opened up to others is closed again.
  fs::permissions(priv, fs::perms::all);
  // Any call that uses the folder restores its mode, here from 0777 to 0700, and arguments may be
  // left out entirely.
  call_ok("create_temp_text_file");
  EXPECT_EQ(mode_of(priv), 0700u);

  EXPECT_EQ(call_err("create_temp_text_file", {{"content", std::string(104857601, 'x')}}),
            "Refusing to write 104857601 bytes (cap 104857600 bytes / 100 MiB).");
}

TEST_F(Files, APrivateFolderThatIsALinkIsRefused) {
  const fs::path priv = tmp / ("sablemoor-" + std::to_string(::geteuid()));
  // The link is in place before the first call, so the command finds the name taken and must
  // refuse it instead of writing into the folder behind it.
  fs::create_directory_symlink(outside, priv);
  EXPECT_EQ(call_err("create_temp_text_file", {{"content", "x"}}),
            "Failed to write temp text file: temporary folder " + priv.string() +
                " is a symbolic link or not a folder");
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(Files, RemoveDeletesOnlyGeneratedFiles) {
  std::string generated = call_ok("create_temp_text_file", {{"prefix", "gen"}}).get<std::string>();
  // Lies in a trusted folder, which is not enough for removal: the file must also be recorded as
  // generated.
  write_file(reports / "user.csv", "mine");

  EXPECT_EQ(call_err("remove_generated_file", {{"path", (reports / "user.csv").string()}}),
            "Refusing to remove a file this program did not generate: " + (reports / "user.csv").string());
  EXPECT_TRUE(fs::exists(reports / "user.csv"));
  // The folder check comes before the question of who made the file, hence the other text.
  EXPECT_EQ(call_err("remove_generated_file", {{"path", (outside / "x.log").string()}}),
            outside_refusal((outside / "x.log").string()));
  // A missing file inside a trusted folder counts as removed, even though it was never recorded.
  EXPECT_EQ(call_ok("remove_generated_file", {{"path", (reports / "missing.log").string()}}), Json(nullptr));

  // Creating the file recorded it, so no explicit record is needed here.
  EXPECT_EQ(call_ok("remove_generated_file", {{"path", generated}}), Json(nullptr));
  EXPECT_FALSE(fs::exists(generated));
  // Gone and forgotten: a file that appears again under that name is not ours.
  write_file(generated, "new");
  EXPECT_EQ(call_err("remove_generated_file", {{"path", generated}}),
            "Refusing to remove a file this program did not generate: " + generated);

  // A file another area recorded (the output of an external command).
  write_file(tmp / "woxlog_cmd_1.log", "out");
  vouched().record_generated((tmp / "woxlog_cmd_1.log").string());
  EXPECT_EQ(call_ok("remove_generated_file", {{"path", (tmp / "woxlog_cmd_1.log").string()}}), Json(nullptr));
  EXPECT_FALSE(fs::exists(tmp / "woxlog_cmd_1.log"));

  // A recorded path that became a folder cannot be removed as a file.
  fs::create_directory(tmp / "d.log");
  // The record holds a path and says nothing of what stands there now, so the call gets past the
  // generated check and fails only at the removal.
  vouched().record_generated((tmp / "d.log").string());
  EXPECT_EQ(call_err("remove_generated_file", {{"path", (tmp / "d.log").string()}}),
            "Failed to remove generated file: Is a directory (os error 21)");
}

}  // namespace
}  // namespace files_test
