/*
 * Tests the clipboard commands and the help export on the files fixture. The clipboard commands
 * look up their target in the shared state: without one they fail, and once a test puts a
 * FakeClipboard there, the test reads the result through the shared_ptr it kept. The help export
 * is judged by what lies on disk afterwards. Its target folders are below outside, which the
 * fixture does not trust, so the export does not depend on the trusted roots but on its own checks
 * of paths, types and links.
 */
#include "command_layer/clipboard.hpp"
#include "files_fixture.hpp"

namespace files_test {
namespace {

// Keeps the last successful write, with text apart from html and alt, so one kind of write never
// disturbs the other. A set fail returns before any assignment, which leaves the earlier values in
// place for later checks. The views are copied into strings because they need not outlive the
// call.
struct FakeClipboard : command_layer::Clipboard {
  std::string text, html, alt;
  std::string fail;  // non-empty: every write fails with it
  std::expected<void, std::string> write_text(std::string_view t) override {
    if (!fail.empty()) return std::unexpected(fail);
    text = t;
    return {};
  }
  std::expected<void, std::string> write_html(std::string_view h, std::string_view a) override {
    if (!fail.empty()) return std::unexpected(fail);
    html = h;
    alt = a;
    return {};
  }
};

using Clipboard = FilesFixture;

TEST_F(Clipboard, WithoutAWindowEveryWriteFailsClearly) {
  EXPECT_EQ(call_err("write_clipboard_text", {{"text", "x"}}),
            std::string("Failed to write to clipboard: ") + command_layer::kNoClipboard);
  EXPECT_EQ(call_err("write_clipboard_html", {{"html", "<b>x</b>"}}),
            std::string("Failed to write HTML to clipboard: ") + command_layer::kNoClipboard);
}

TEST_F(Clipboard, TextAndHtmlReachTheClipboard) {
  auto clip = std::make_shared<FakeClipboard>();
  state.put<command_layer::Clipboard>(clip);
  // The answer counts bytes, not letters: five letters, of which é takes two bytes in UTF-8, make
  // 6.
  EXPECT_EQ(call_ok("write_clipboard_text", {{"text", "héllo"}}), 6);
  EXPECT_EQ(clip->text, "héllo");

  EXPECT_EQ(call_ok("write_clipboard_html", {{"html", "a<b>c</b>"}}), 9);
  EXPECT_EQ(clip->html, "a<b>c</b>");
  // Without plainText the alternative is made from the HTML by turning each angle bracket into a
  // space. Tag names stay, so a<b>c</b> becomes "a b c /b " with a space at the end.
  EXPECT_EQ(clip->alt, "a b c /b ");
  // The answer counts the HTML alone: 3 + 1 + 4 bytes make 8, and the one byte of plainText is not
  // added.
  EXPECT_EQ(call_ok("write_clipboard_html", {{"html", "<i>x</i>"}, {"plainText", "x"}}), 8);
  EXPECT_EQ(clip->alt, "x");

  clip->fail = "the clipboard is held by another program";
  EXPECT_EQ(call_err("write_clipboard_text", {{"text", "x"}}),
            "Failed to write to clipboard: the clipboard is held by another program");
  EXPECT_EQ(call_err("write_clipboard_html", {{"html", "x"}}),
            "Failed to write HTML to clipboard: the clipboard is held by another program");

  // With the failure switched off, the size is the only reason left for the next two refusals.
  clip->fail.clear();
  std::string big(104857601, 'x');
  EXPECT_EQ(call_err("write_clipboard_text", {{"text", big}}),
            "Text too large for the clipboard (104857601 bytes; cap 104857600 bytes / 100 MiB).");
  EXPECT_EQ(call_err("write_clipboard_html", {{"html", std::move(big)}}),
            "HTML too large for the clipboard (104857601 bytes; cap 104857600 bytes / 100 MiB).");
  // Still the text of the first write, so neither the failed nor the oversized one reached the
  // clipboard.
  EXPECT_EQ(clip->text, "héllo");
}

using HelpExport = FilesFixture;

// Leaves the base64 key out altogether unless a value is given, so plain entries also cover the
// case of an absent key.
Json file(const std::string& rel, const std::string& content, std::optional<bool> b64 = {}) {
  Json f = {{"relativePath", rel}, {"content", content}};
  if (b64) f["base64"] = *b64;
  return f;
}

TEST_F(HelpExport, WritesPagesStylesAndImagesBelowTheFolder) {
  fs::path out = outside / "help";
  // Covers a backslash as folder separator and an upper-case extension, both of which are
  // accepted.
  Json files = Json::array({file("index.html", "<h1>Help</h1>"), file("chapters\\one.html", "1"),
                            file("assets/help.css", "body{}"), file("assets/logo.PNG", "iVBORw==", true),
                            file("assets/pixel.gif", "R0lGODlh", true)});
  // The folder x does not exist, so the path works only if x/.. is resolved as text before the
  // file system sees it. The help folder and its subfolders are missing too and get created on the
  // way.
  EXPECT_EQ(call_ok("write_help_html_export", {{"outputPath", (outside / "x/../help").string()}, {"files", files}}),
            Json(nullptr));
  EXPECT_EQ(read_file(out / "index.html"), "<h1>Help</h1>");
  EXPECT_EQ(read_file(out / "chapters/one.html"), "1");
  EXPECT_EQ(read_file(out / "assets/help.css"), "body{}");
  EXPECT_EQ(read_file(out / "assets/logo.PNG"), "\x89PNG");
  EXPECT_EQ(read_file(out / "assets/pixel.gif"), "GIF89a");
}

// Into a folder that holds files of the export's names, nothing is written
// until the user agreed: the answer names them (a link counts, it is not
// followed), and only with "replace" are they replaced.
TEST_F(HelpExport, ExistingFilesAreNamedAndKeptUntilReplaceIsGiven) {
  fs::path out = outside / "site";
  fs::create_directories(out / "chapters");
  write_file(out / "index.html", "mine");
  write_file(out / "chapters/one.html", "my chapter");
  write_file(outside / "elsewhere.css", "keep");
  fs::create_directories(out / "assets");
  fs::create_symlink(outside / "elsewhere.css", out / "assets/help.css");
  Json files = Json::array({file("index.html", "<h1>Help</h1>"), file("toc.html", "toc"),
                            file("chapters/one.html", "1"), file("assets/help.css", "body{}")});
  const Json args = {{"outputPath", out.string()}, {"files", files}};
  // The names come in the order of the files array. toc.html is absent from the answer because
  // nothing stands at its name, yet it is held back with the rest.
  EXPECT_EQ(call_ok("write_help_html_export", args),
            Json({{"existing", {"index.html", "chapters/one.html", "assets/help.css"}}}));
  EXPECT_EQ(read_file(out / "index.html"), "mine");
  EXPECT_EQ(read_file(out / "chapters/one.html"), "my chapter");
  EXPECT_FALSE(fs::exists(out / "toc.html"));

  Json replacing = args;
  replacing["replace"] = true;
  // The link has to go first, since replacing covers ordinary files but not links, as the end of
  // this test shows.
  fs::remove(out / "assets/help.css");
  EXPECT_EQ(call_ok("write_help_html_export", replacing), Json(nullptr));
  EXPECT_EQ(read_file(out / "index.html"), "<h1>Help</h1>");
  EXPECT_EQ(read_file(out / "chapters/one.html"), "1");
  EXPECT_EQ(read_file(out / "toc.html"), "toc");
  EXPECT_EQ(read_file(outside / "elsewhere.css"), "keep");
  // A link planted at a name is refused even when replacing, never followed.
  fs::remove(out / "assets/help.css");
  fs::create_symlink(outside / "elsewhere.css", out / "assets/help.css");
  EXPECT_EQ(call_err("write_help_html_export", replacing),
            "write " + (out / "assets/help.css").string() + ": " + (out / "assets/help.css").string() +
                " is a symbolic link");
  EXPECT_EQ(read_file(outside / "elsewhere.css"), "keep");
}

TEST_F(HelpExport, RefusalsStopAtTheFirstBadFileAndKeepEarlierOnes) {
  fs::path out = outside / "help";
  EXPECT_EQ(call_err("write_help_html_export", {{"outputPath", "help"}, {"files", Json::array()}}),
            "help export directory must be an absolute path: help");
  // A relative path would have landed in the working directory of the test run.
  EXPECT_FALSE(fs::exists("help"));

  struct Case {
    Json bad;
    std::string error;
  };
  const std::string types = "help export only writes html/htm/css/png/jpg/jpeg/svg/gif/webp files, got: ";
  // Three kinds of refusal: the path, the file type, then the base64 content. A dot file such as
  // a/.html counts as having no extension. In the decoding errors, 33 and 82 are the character
  // codes of ! and R. QQ fails because its length is not a multiple of four. QR== fails because
  // one output byte uses only the top two bits of the second symbol: R stands for 17, binary
  // 010001, whose lower four bits are not zero.
  const Case cases[] = {
      {file("chapters/../x.html", ""), "invalid help export relative path: chapters/../x.html"},
      {file("../x.html", ""), "invalid help export relative path: ../x.html"},
      {file("./x.html", ""), "invalid help export relative path: ./x.html"},
      {file("/etc/x.html", ""), "invalid help export relative path: /etc/x.html"},
      {file("C:x.html", ""), "invalid help export relative path: C:x.html"},
      {file("", ""), "invalid help export relative path: "},
      {file("notes.txt", ""), types + "notes.txt"},
      {file("x.js", ""), types + "x.js"},
      {file("x", ""), types + "x"},
      {file("a/.html", ""), types + "a/.html"},
      {file("bad.png", "!!!!", true), "decode base64 for bad.png: Invalid symbol 33, offset 0."},
      {file("bad.png", "QQ", true), "decode base64 for bad.png: Invalid input length."},
      {file("bad.png", "QR==", true), "decode base64 for bad.png: Invalid last symbol 82, offset 1."},
      {file("bad.png", "Q=Q=", true), "decode base64 for bad.png: Invalid padding"},
  };
  for (const auto& c : cases) {
    // Start without a folder each time; a first.html left from the previous case would bring in
    // the rules for existing files.
    fs::remove_all(out);
    Json files = Json::array({file("first.html", "1"), c.bad, file("after.html", "2")});
    EXPECT_EQ(call_err("write_help_html_export", {{"outputPath", out.string()}, {"files", files}}), c.error)
        << c.bad.dump();
    // Files are written one by one and not rolled back: the one before the bad entry stays, the
    // one after it is never reached.
    EXPECT_EQ(read_file(out / "first.html"), "1");
    EXPECT_FALSE(fs::exists(out / "after.html"));
  }
  // This is where ../x.html would have ended up, seen from the help folder.
  EXPECT_FALSE(fs::exists(outside / "x.html"));

  // A link inside the export folder does not lead out of it.
  fs::remove_all(out);
  fs::create_directories(out);
  // The link leads to a trusted folder and is refused all the same, so the target's standing does
  // not matter. There is no loop here; the error text is simply the system's for a link that may
  // not be followed.
  fs::create_directory_symlink(reports, out / "assets");
  EXPECT_EQ(call_err("write_help_html_export",
                     {{"outputPath", out.string()}, {"files", Json::array({file("assets/a.css", "x")})}}),
            "create " + (out / "assets").string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(fs::is_empty(reports));

  // An entry without relativePath fails as a bad argument, so the message names the argument and
  // not a file.
  EXPECT_EQ(call_err("write_help_html_export",
                     {{"outputPath", out.string()}, {"files", Json::array({{{"content", "x"}}})}}),
            "invalid args `files` for command `write_help_html_export`: missing field `relativePath`");
}

}  // namespace
}  // namespace files_test
