/*
 * Drives the preferences commands through the registry and compares their answers, the file on
 * disk and the lines on stderr with exact texts. A test plants a file or changes a variable, makes
 * a call and checks the result, starting from the empty folder and the environment that the
 * fixture sets up. A load that fails still answers with the defaults and writes one line to
 * stderr, while a failed save returns its error to the caller. The token takes a path of its own:
 * a save puts it in a private store beside the file and leaves null in the file, and a load joins
 * the two again.
 */
#include <sys/stat.h>

#include <functional>

#include "command_layer/credential_store.hpp"
#include "command_layer/prefs.hpp"
#include "commands/prefs_commands.hpp"
#include "prefs_fixture.hpp"

namespace prefs_test {
namespace {

// The exact bytes of a saved default record: two spaces of indent, fields in this fixed order, an
// empty object and list kept on one line, and no newline at the end.
constexpr const char* kDefaultFile =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"data\": {},\n"
    "  \"mcp\": {\n"
    "    \"token\": null,\n"
    "    \"regenerate_token_each_start\": false,\n"
    "    \"allow_non_local_ollama\": false\n"
    "  },\n"
    "  \"workspace\": {\n"
    "    \"trusted_tvbatch_hashes\": []\n"
    "  }\n"
    "}";

// Compared through dump(), so the order of the keys counts as well as their values.
const Json kDefaults = Json::parse(
    R"({"schema_version":1,"data":{},"mcp":{"token":null,"regenerate_token_each_start":false,)"
    R"("allow_non_local_ollama":false},"workspace":{"trusted_tvbatch_hashes":[]}})");

using Prefs = PrefsFixture;

TEST_F(Prefs, NoFileLoadsDefaultsSilentlyAndSavingThemWritesTheExactFile) {
  ::testing::internal::CaptureStderr();
  // A missing file is the normal first start and prints nothing, unlike the broken files of the
  // next test.
  Json loaded = call_ok("prefs_load");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loaded.dump(), kDefaults.dump());

  EXPECT_EQ(call_ok("prefs_save", {{"prefs", loaded}}), Json(nullptr));
  EXPECT_EQ(read_file(prefs_file()), kDefaultFile);
  // Saving a null token creates no token file.
  EXPECT_FALSE(fs::exists(dir / command_layer::credential_store::kTokenFileName));
}

TEST_F(Prefs, BrokenFilesLoadTheDefaultsWithOneLine) {
  struct Case {
    std::string content;
    std::string message;  // the part of the line after the path
  };
  // Positions count from 1 and point to where the reader stood when it gave up. A wrong value is
  // reported at its last character: -1 fills columns 20 and 21, so the column is 21. A duplicate
  // is reported at the brace that closes its object, here column 36, not at the second key. Empty
  // input gives column 0. The invalid UTF-8 case fails earlier, at reading, and its line lacks the
  // "using defaults" ending although the defaults are loaded all the same.
  const Case cases[] = {
      {R"({"mcp": {"token": "a", "token": "b"}})",
       "parse failed ({}): duplicate field `token` at line 1 column 36; using defaults"},
      {"{\n  \"schema_version\": 1,\n  \"schema_version\": 2\n}",
       "parse failed ({}): duplicate field `schema_version` at line 4 column 1; using defaults"},
      {"", "parse failed ({}): EOF while parsing a value at line 1 column 0; using defaults"},
      {R"({"schema_version": -1})",
       "parse failed ({}): invalid value: integer `-1`, expected u32 at line 1 column 21; using defaults"},
      {R"({"schema_version": 1.5})",
       "parse failed ({}): invalid type: floating point `1.5`, expected u32 at line 1 column 22; using defaults"},
      {R"({"mcp": {"token": 7}})",
       "parse failed ({}): invalid type: integer `7`, expected a string at line 1 column 19; using defaults"},
      {"{} x", "parse failed ({}): trailing characters at line 1 column 4; using defaults"},
      {"{\"data\": \"\xff\"}", "read failed ({}): stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_file(prefs_file(), c.content);
    ::testing::internal::CaptureStderr();
    Json loaded = call_ok("prefs_load");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.dump(), kDefaults.dump()) << c.content;
    std::string expected = "[prefs] " + c.message + "\n";
    // The messages hold "{}" where the path belongs, because the folder's name is known only at
    // run time.
    expected.replace(expected.find("{}"), 2, prefs_file().string());
    EXPECT_EQ(err, expected) << c.content;
    // A failed load leaves the file alone.
    EXPECT_EQ(read_file(prefs_file()), c.content);
  }
  // In place of the file a FIFO without a writer or a link to an endless
  // device: refused at once, the defaults loaded.
  const std::pair<const char*, std::function<void()>> planted[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(prefs_file().c_str(), 0600), 0); }},
      {"device", [&] { fs::create_symlink("/dev/zero", prefs_file()); }},
  };
  for (const auto& [kind, plant] : planted) {
    // The name must be free first, since mkfifo and create_symlink both fail on an existing one
    // and the loop above leaves a regular file there. fs::remove takes away a link itself, never
    // the device it points to.
    fs::remove(prefs_file());
    plant();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call_ok("prefs_load").dump(), kDefaults.dump()) << kind;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[prefs] read failed (" + prefs_file().string() + "): not a regular file\n")
        << kind;
  }
  fs::remove(prefs_file());
}

TEST_F(Prefs, ReadingRulesFillDefaultsDropUnknownKeysAndSortData) {
  write_file(prefs_file(), "{}");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call_ok("prefs_load").dump(), kDefaults.dump());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  write_file(prefs_file(),
             R"({"schema_version": 0, "extra": true, "mcp": {"allow_non_local_ollama": true, "x": 1},)"
             R"( "data": {"b": {"z": 1, "a": [{"y": 2, "x": 1}]}, "A": "é", "a": {}}})");
  Json loaded = call_ok("prefs_load");
  // The file says 0, but the answer carries the current version.
  EXPECT_EQ(loaded["schema_version"], 1);
  EXPECT_EQ(loaded["mcp"]["allow_non_local_ollama"], true);
  EXPECT_FALSE(loaded.contains("extra"));
  // The interface's own key order comes back as it was stored.
  EXPECT_EQ(loaded["data"].dump(), R"({"b":{"z":1,"a":[{"y":2,"x":1}]},"A":"é","a":{}})");

  call_ok("prefs_save", {{"prefs", loaded}});
  // Loading kept the stored key order; saving sorts the keys of data at every depth by byte value,
  // so "A" comes before "a" and "a" before "b". The exact text also shows that the unknown keys
  // "extra" and "x" are gone and that "é" is written as it is, not as an escape.
  EXPECT_EQ(read_file(prefs_file()),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"data\": {\n"
            "    \"A\": \"é\",\n"
            "    \"a\": {},\n"
            "    \"b\": {\n"
            "      \"a\": [\n"
            "        {\n"
            "          \"x\": 1,\n"
            "          \"y\": 2\n"
            "        }\n"
            "      ],\n"
            "      \"z\": 1\n"
            "    }\n"
            "  },\n"
            "  \"mcp\": {\n"
            "    \"token\": null,\n"
            "    \"regenerate_token_each_start\": false,\n"
            "    \"allow_non_local_ollama\": true\n"
            "  },\n"
            "  \"workspace\": {\n"
            "    \"trusted_tvbatch_hashes\": []\n"
            "  }\n"
            "}");
}

TEST_F(Prefs, TokenLivesInThePrivateStoreNotInTheFile) {
  const std::string token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";
  // A file of an older version holds the token in clear text.
  write_file(prefs_file(), R"({"mcp": {"token": ")" + token + R"("}})");
  // With nothing in the store yet, the token found in the file is the one returned.
  EXPECT_EQ(call_ok("prefs_load")["mcp"]["token"], token);

  // The next save moves it into the store and writes null in the file.
  Json p = call_ok("prefs_load");
  call_ok("prefs_save", {{"prefs", p}});
  EXPECT_EQ(read_file(prefs_file()).find(token), std::string::npos);
  EXPECT_NE(read_file(prefs_file()).find("\"token\": null"), std::string::npos);
  fs::path secret = dir / command_layer::credential_store::kTokenFileName;
  struct stat st{};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask leaves just the permission bits; 0600 lets the
  // owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(secret), token);
  EXPECT_EQ(call_ok("prefs_load")["mcp"]["token"], token);

  // The store wins over a token still in a file.
  write_file(prefs_file(), R"({"mcp": {"token": "older"}})");
  EXPECT_EQ(call_ok("prefs_load")["mcp"]["token"], token);

  // Saving null removes the stored token.
  p["mcp"]["token"] = nullptr;
  call_ok("prefs_save", {{"prefs", p}});
  EXPECT_FALSE(fs::exists(secret));
  // The save also rewrote the file with null. Had "older" stayed there, this load would find the
  // store empty and return it, as the first load of this test did with its clear-text token.
  EXPECT_EQ(call_ok("prefs_load")["mcp"]["token"], Json(nullptr));
}

TEST_F(Prefs, ASessionBusWithoutSecretServiceFallsBackToTheFile) {
  // The address names a socket that does not exist, so connecting to the bus fails. Save, load and
  // removal must then all work on the token file, or a token could be stored and not found again.
  set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string());
  Json p = kDefaults;
  p["mcp"]["token"] = "tok";
  call_ok("prefs_save", {{"prefs", p}});
  EXPECT_EQ(read_file(dir / command_layer::credential_store::kTokenFileName), "tok");
  EXPECT_EQ(call_ok("prefs_load")["mcp"]["token"], "tok");
  p["mcp"]["token"] = nullptr;
  call_ok("prefs_save", {{"prefs", p}});
  EXPECT_FALSE(fs::exists(dir / command_layer::credential_store::kTokenFileName));
}

TEST_F(Prefs, SaveKeepsTheStoredTrustListAndTellsTheAgentServer) {
  write_file(prefs_file(), R"({"workspace": {"trusted_tvbatch_hashes": ["kept"]}})");
  // An optional tells a receiver that was never called from one that was called with false.
  std::optional<bool> told;
  state.put(std::make_shared<commands::prefs_commands::AllowNonLocalOllamaReceiver>([&](bool v) { told = v; }));
  Json p = kDefaults;
  // This list must be ignored: the file already holds "kept", and the save carries that over,
  // while the ollama flag and data are taken from the argument.
  p["workspace"]["trusted_tvbatch_hashes"] = {"sent"};
  p["mcp"]["allow_non_local_ollama"] = true;
  p["data"] = {{"reportDirectory", "/r"}};
  call_ok("prefs_save", {{"prefs", p}});
  EXPECT_EQ(told, std::optional<bool>(true));
  Json loaded = call_ok("prefs_load");
  EXPECT_EQ(loaded["workspace"]["trusted_tvbatch_hashes"], Json({"kept"}));
  EXPECT_EQ(loaded["data"]["reportDirectory"], "/r");
}

TEST_F(Prefs, SaveArgumentErrorsAndWriteFailures) {
  // A missing key, a wrong type and an explicit null each have their own message. None gives a
  // line or column, since the argument arrives as a parsed value and not as text.
  EXPECT_EQ(call_err("prefs_save"),
            "invalid args `prefs` for command `prefs_save`: command prefs_save missing required key prefs");
  EXPECT_EQ(call_err("prefs_save", {{"prefs", {{"mcp", {{"token", 5}}}}}}),
            "invalid args `prefs` for command `prefs_save`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(call_err("prefs_save", {{"prefs", nullptr}}),
            "invalid args `prefs` for command `prefs_save`: invalid type: null, expected struct Preferences");

  // A preferences folder below a plain file cannot be created.
  write_file(root / "plain", "x");
  // The folder is looked up from the environment at each call, so a change after SetUp takes
  // effect at once.
  set_env("WOX_TV_PREFS_DIR", (root / "plain" / "sub").string());
  EXPECT_EQ(call_err("prefs_save", {{"prefs", kDefaults}}),
            "create_dir_all(" + (root / "plain" / "sub").string() +
                "): Not a directory (os error 20)");
}

TEST_F(Prefs, FolderRulesAndThePathCommands) {
  EXPECT_EQ(call_ok("prefs_path"), (dir / "preferences.tvpref").string());

  // Blanks and tabs around the value are trimmed.
  set_env("WOX_TV_PREFS_DIR", "  " + dir.string() + "\t");
  EXPECT_EQ(call_ok("prefs_path"), (dir / "preferences.tvpref").string());

  // A value of nothing but blanks counts as not set, so the path falls back to the folder below
  // the home.
  set_env("WOX_TV_PREFS_DIR", " \t ");
  EXPECT_EQ(call_ok("prefs_path"), (home / ".brindlewick/.tarnvale/preferences.tvpref").string());
  // USERPROFILE goes before HOME when both are set; the error further down needs both to be
  // missing.
  set_env("USERPROFILE", (root / "profile").string());
  EXPECT_EQ(call_ok("prefs_path"), (root / "profile/.brindlewick/.tarnvale/preferences.tvpref").string());
  set_env("USERPROFILE", std::nullopt);
  set_env("HOME", std::nullopt);
  EXPECT_EQ(call_err("prefs_path"), "could not determine user home directory");
  ::testing::internal::CaptureStderr();
  // The same unresolved folder that makes prefs_path fail leaves prefs_load answering with the
  // defaults, and the reason goes to stderr.
  EXPECT_EQ(call_ok("prefs_load").dump(), kDefaults.dump());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[prefs] cannot resolve path: could not determine user home directory\n");
}

TEST_F(Prefs, DefaultReportDirectoryPrefersTheDocumentsFolder) {
  EXPECT_EQ(call_ok("default_report_directory"), (home / "Documents/Sablemoor Reports").string());
  EXPECT_FALSE(fs::exists(home / "Documents/Sablemoor Reports"));  // named, not made
  // Asked for a save's suggestion, the folder is made; a file in its place
  // is named in the error.
  EXPECT_EQ(call_ok("default_report_directory", {{"create", true}}), (home / "Documents/Sablemoor Reports").string());
  EXPECT_TRUE(fs::is_directory(home / "Documents/Sablemoor Reports"));
  fs::remove_all(home / "Documents");
  write_file(home / "Documents", "x");
  // "Documents" is now a plain file, so no folder can be made below it; the system answers
  // ENOTDIR, which is 20 on Linux.
  EXPECT_EQ(call_err("default_report_directory", {{"create", true}}),
            "Could not create the report folder " + (home / "Documents/Sablemoor Reports").string() +
                ": Not a directory (os error 20)");
  fs::remove(home / "Documents");

  fs::create_directories(home / ".config");
  write_file(home / ".config/user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
  // The entry is found among other lines and its $HOME is replaced by the home folder.
  EXPECT_EQ(call_ok("default_report_directory"), (home / "Papiers/Sablemoor Reports").string());

  fs::create_directories(root / "cfg");
  write_file(root / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  set_env("XDG_CONFIG_HOME", (root / "cfg").string());
  // The file under XDG_CONFIG_HOME is used although ~/.config still holds the "Papiers" entry.
  // Without create the path is only named, so /srv/docs need not exist.
  EXPECT_EQ(call_ok("default_report_directory"), "/srv/docs/Sablemoor Reports");

  // An entry equal to the home folder means the folder is not set.
  write_file(root / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  // The trailing slash does not hide that the entry is the home folder. The answer is the plain
  // "Documents" and not "Papiers", so the file in ~/.config is not consulted as a second choice.
  EXPECT_EQ(call_ok("default_report_directory"), (home / "Documents/Sablemoor Reports").string());

  set_env("XDG_CONFIG_HOME", std::nullopt);
  set_env("HOME", std::nullopt);
  // Without a home the reports go below the preferences folder, and once that variable is gone too
  // there is nothing left to build a path from, which gives the error below.
  EXPECT_EQ(call_ok("default_report_directory"), (dir / "reports").string());
  set_env("WOX_TV_PREFS_DIR", std::nullopt);
  EXPECT_EQ(call_err("default_report_directory"), "could not determine user home directory");
}

}  // namespace
}  // namespace prefs_test
