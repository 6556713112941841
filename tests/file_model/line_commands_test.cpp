/*
 * Calls the line commands by name with JSON arguments and compares the results and error texts. A
 * test first opens a log or a memory buffer, keeps the returned `fileId` and passes it to later
 * calls. Line numbers are zero-based, and ranges exclude their end line except in the clipboard
 * command. Offsets change unit on the way: stored decorations use UTF-8 bytes, while returned
 * decorations and clipboard positions use UTF-16 units.
 */
#include <gtest/gtest.h>

#include "command_layer/clipboard.hpp"
#include "file_model/session.hpp"
#include "test_support.hpp"

using file_model::line_meta::Decorate;
using test_support::Commands;
using test_support::TempDir;

namespace {

class FakeClipboard : public command_layer::Clipboard {
 public:
  std::string text;
  std::expected<void, std::string> write_text(std::string_view t) override {
    text = t;
    return {};
  }
  std::expected<void, std::string> write_html(std::string_view, std::string_view) override { return {}; }
};

std::string memory(Commands& c, const std::string& content) {
  auto r = c.call("open_memory_buffer", {{"sourceLabel", "pasted"}, {"content", content}});
  EXPECT_TRUE(r) << r.error();
  return (*r)["fileId"];
}

std::string open_log(Commands& c, const std::filesystem::path& p) {
  auto r = c.call("open_file", {{"path", p.string()}});
  EXPECT_TRUE(r) << r.error();
  return (*r)["fileId"];
}

void decorate(Commands& c, const std::string& id, std::uint64_t line, std::vector<file_model::line_meta::MetaAction> a) {
  (*c.files->lock())->get(id)->set_line_meta(line, std::move(a));
}

}  // namespace

// € occupies bytes 2 to 5 but units 1 to 2, because ü before it takes two bytes and one unit. 😀
// takes four bytes and two units, so bytes 4 to 5 behind it become units 2 to 3.
TEST(LineCommands, DecorationOffsetsAreUtf16Units) {
  Commands c;
  // ü€x, 😀a, and a line without stored actions.
  const std::string id = memory(c, "\xC3\xBC\xE2\x82\xAC" "x\n\xF0\x9F\x98\x80" "a\nplain\n");
  // The second start, byte 3, lies inside €, which begins at byte 2. It moves back to that
  // character's start, so both ranges begin at unit 1.
  decorate(c, id, 0, {Decorate{std::nullopt, "#fe0", 2, 5, false}, Decorate{"red", std::nullopt, 3, 6, true}});
  decorate(c, id, 1, {Decorate{std::nullopt, std::nullopt, 4, 5, false}});
  auto r = c.call("get_lines_with_meta", {{"fileId", id}, {"start", 0}, {"end", 3}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), command_layer::Json::parse(R"([
    {"lineNumber":0,"text":"ü€x","decorations":[
      {"start":1,"end":2,"bgColor":"#fe0","underline":false},
      {"start":1,"end":3,"fgColor":"red","underline":true}]},
    {"lineNumber":1,"text":"😀a","decorations":[{"start":2,"end":3,"underline":false}]},
    {"lineNumber":2,"text":"plain","decorations":[]}])").dump());
}

TEST(LineCommands, MemoryBufferCap) {
  Commands c;
  // The cap is inclusive: 100 × 1,048,576 = 104,857,600 bytes still open, and the one byte
  // appended below is refused.
  std::string at_cap(104'857'600, 'a');
  auto ok = c.call("open_memory_buffer", {{"sourceLabel", "big"}, {"content", at_cap}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["fileSize"], 104'857'600);
  at_cap.push_back('b');
  const std::string msg = "Memory buffer too large: 104857601 bytes (cap 104857600 bytes / 100 MiB).";
  EXPECT_EQ(c.call("open_memory_buffer", {{"sourceLabel", "big"}, {"content", at_cap}}).error(), msg);
  EXPECT_EQ(c.call("update_memory_buffer", {{"fileId", (*ok)["fileId"]}, {"sourceLabel", "big"}, {"content", at_cap}})
                .error(),
            msg);
  // The refused update must leave the earlier buffer in place, so the size is still the cap.
  EXPECT_EQ((*c.call("get_file_metadata", {{"fileId", (*ok)["fileId"]}}))["fileSize"], 104'857'600);
}

TEST(LineCommands, MemoryBuffersOpenReplaceAndClose) {
  Commands c;
  auto opened = c.call("open_memory_buffer", {{"sourceLabel", "[command] ls"}, {"content", "a\r\nb\n"}});
  ASSERT_TRUE(opened);
  const std::string id = (*opened)["fileId"];
  EXPECT_EQ(opened->dump(), fmt::format(R"({{"fileId":"{}","lineCount":2,"maxLineLength":1,"fileSize":5,"filePath":"[command] ls"}})", id));

  // This action belongs to the old text. The update has to drop it, or it would show up as a
  // decoration on `xyz`.
  decorate(c, id, 0, {Decorate{}});
  auto updated = c.call("update_memory_buffer", {{"fileId", id}, {"sourceLabel", "again"}, {"content", "xyz"}});
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["lineCount"], 1);
  EXPECT_EQ((*c.call("get_lines_with_meta", {{"fileId", id}, {"start", 0}, {"end", 1}}))[0]["decorations"].size(), 0u);

  // A new id, and a log file turned into a memory buffer.
  EXPECT_TRUE(c.call("update_memory_buffer", {{"fileId", "fresh"}, {"sourceLabel", "l"}, {"content", ""}}));
  TempDir dir;
  const std::string log = open_log(c, dir.write("x.log", "1\n2\n3\n"));
  ASSERT_TRUE(c.call("update_memory_buffer", {{"fileId", log}, {"sourceLabel", "l"}, {"content", "only"}}));
  EXPECT_EQ((*c.call("get_file_metadata", {{"fileId", log}}))["filePath"], "l");

  EXPECT_EQ(*c.call("close_file", {{"fileId", id}}), nullptr);
  // Closing an id that is already gone gives null again, whereas reading from it is an error.
  EXPECT_EQ(*c.call("close_file", {{"fileId", id}}), nullptr);
  EXPECT_EQ(c.call("get_lines", {{"fileId", id}, {"start", 0}, {"end", 1}}).error(),
            "File not found in session: " + id);
}

TEST(LineCommands, ReadingCommands) {
  TempDir dir;
  Commands c;
  const std::string log = open_log(c, dir.write("r.log", "a\nb\nc\n\xC3\xA4\xC3\xB6\xC3\xBC\nx\r\n"));
  const std::string mem = memory(c, "\xC3\xA4\xC3\xB6\xC3\xBC");
  auto range = [&](const char* cmd, std::uint64_t s, std::uint64_t e) {
    return *c.call(cmd, {{"fileId", log}, {"start", s}, {"end", e}});
  };
  EXPECT_EQ(range("get_file_range_text", 0, 3), "a\nb\nc");
  EXPECT_EQ(range("get_file_range_text", 2, 2), "");
  EXPECT_EQ(range("get_lines", 3, 3).dump(), "[]");
  EXPECT_EQ(range("get_lines", 9, 12).dump(), "[]");
  // An end past the last line is cut to the line count, and the CR before the LF is not part of
  // the text.
  EXPECT_EQ(range("read_lines_direct", 4, 99).dump(), R"([{"lineNumber":4,"text":"x"}])");
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}})->dump(), "[1,1,1,6,1]");
  // The same three characters measure 6 in the log and 3 here: a log counts bytes, a memory buffer
  // counts characters.
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", mem}})->dump(), "[3]");
  // The bucketed overview: the longest line of each run of lines.
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}, {"buckets", 2}})->dump(), R"({"linesPerBucket":3,"maxima":[1,6]})");
  // Five lines in two buckets, as above, round up to three lines each: max(1,1,1) = 1 and max(6,1)
  // = 6. Nine buckets cannot go below one line each, so only five maxima come back.
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}, {"buckets", 9}})->dump(), R"({"linesPerBucket":1,"maxima":[1,1,1,6,1]})");
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}, {"buckets", 0}})->dump(), "[1,1,1,6,1]");
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}, {"buckets", "x"}}).error().substr(0, 40),
            "invalid args `buckets` for command `get_");
  for (const char* cmd : {"get_lines", "read_lines_direct", "get_lines_with_meta", "get_file_range_text"})
    EXPECT_EQ(c.call(cmd, {{"fileId", "nope"}, {"start", 0}, {"end", 1}}).error(), "File not found in session: nope");
  EXPECT_EQ(c.call("check_file_changed", {{"fileId", "nope"}}).error(), "File 'nope' not in session");

  // Comes last, because a command that takes the session lock fails once the lock is poisoned.
  test_support::poison(*c.files);
  EXPECT_EQ(c.call("get_line_lengths", {{"fileId", log}}).error(),
            "Lock error: poisoned lock: another task failed inside");
}

TEST(LineCommands, CheckFileChanged) {
  TempDir dir;
  auto p = dir.write("c.log", "abc\n");
  Commands c;
  const std::string id = open_log(c, p);
  EXPECT_EQ(*c.call("check_file_changed", {{"fileId", id}}), nullptr);
  EXPECT_EQ(*c.call("check_file_changed", {{"fileId", memory(c, "m")}}), nullptr);
  // The temporary stream closes at the end of this statement, so all 4 + 3 = 7 bytes are written
  // before the next check.
  std::ofstream(p, std::ios::app) << "de\n";
  EXPECT_EQ(*c.call("check_file_changed", {{"fileId", id}}),
            "The file on disk has changed since it was opened (was 4 bytes, now 7 bytes). Re-open it to see the "
            "current contents.");
  // A changed file is a successful call whose value is the message; a file that cannot be examined
  // makes the call itself fail.
  std::filesystem::remove(p);
  auto gone = c.call("check_file_changed", {{"fileId", id}});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("Failed to stat file: "));
}

TEST(LineCommands, CopyLinesToClipboard) {
  Commands c;
  auto clipboard = std::make_shared<FakeClipboard>();
  c.state.put<command_layer::Clipboard>(clipboard);
  const std::string one = memory(c, "hello world");
  const std::string three = memory(c, "abc\ndef\nghi");
  const std::string emoji = memory(c, "\xF0\x9F\x98\x80x");
  // `end_line` is inclusive and `end_char` exclusive. `start_char` applies to the first line,
  // `end_char` to the last.
  struct Case {
    std::string id;
    std::uint64_t start_line, end_line;
    std::uint32_t start_char, end_char;
    std::string copied;
  };
  const std::vector<Case> cases = {
      {one, 0, 0, 6, 11, "world"},
      {one, 0, 0, 6, 0, ""},
      {one, 0, 0, 6, 3, ""},
      {three, 0, 2, 1, 2, "bc\ndef\ngh"},
      {three, 0, 2, 1, 0, "bc\ndef\n"},
      {three, 0, 9, 1, 0, "bc\ndef\nghi"},
      {emoji, 0, 0, 1, 3, "x"},
  };
  for (const auto& k : cases) {
    // A marker instead of an empty string, so the rows that expect "" prove that the command
    // really wrote it.
    clipboard->text = "untouched";
    auto r = c.call("copy_lines_to_clipboard", {{"fileId", k.id}, {"startLine", k.start_line},
                                                {"endLine", k.end_line}, {"startChar", k.start_char},
                                                {"endChar", k.end_char}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, k.copied.size()) << k.copied;
    EXPECT_EQ(clipboard->text, k.copied);
  }
  EXPECT_EQ(c.call("copy_lines_to_clipboard",
                   {{"fileId", "nope"}, {"startLine", 0}, {"endLine", 0}, {"startChar", 0}, {"endChar", 0}})
                .error(),
            "File not found in session: nope");
}

TEST(LineCommands, CopyLinesCapAndMissingClipboard) {
  Commands c;
  const std::string id = memory(c, std::string(104'857'600, 'a'));
  auto args = command_layer::Json{{"fileId", id}, {"startLine", 0}, {"endLine", 0}, {"startChar", 0}, {"endChar", 104'857'600}};
  // No clipboard has been put into `state` yet, so the write fails although the selection is
  // within the cap.
  EXPECT_EQ(c.call("copy_lines_to_clipboard", args).error(),
            "Failed to write to clipboard: " + std::string(command_layer::kNoClipboard));
  auto clipboard = std::make_shared<FakeClipboard>();
  c.state.put<command_layer::Clipboard>(clipboard);
  EXPECT_EQ(*c.call("copy_lines_to_clipboard", args), 104'857'600u);

  // One byte more can only come from a log file.
  TempDir dir;
  // The size check has to come before the write: if the refused call touched the clipboard, this
  // marker would be gone.
  clipboard->text = "untouched";
  args["fileId"] = open_log(c, dir.write("big.log", std::string(104'857'601, 'b')));
  // Must change along with the file: with the old end character the selection would stay at the
  // cap and be accepted.
  args["endChar"] = 104'857'601;
  EXPECT_EQ(c.call("copy_lines_to_clipboard", args).error(),
            "Selection too large for the clipboard (104857601 bytes; cap 104857600 bytes / 100 MiB). Use Export to "
            "write the selection to a file instead.");
  EXPECT_EQ(clipboard->text, "untouched");
}
