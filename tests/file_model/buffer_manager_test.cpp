/*
 * Checks how a buffer over a file on disk serves lines: through a page held in memory with a
 * second one read ahead, or directly from disk. Each test writes a small file into a temporary
 * folder, opens it with a set of line indexes and compares texts, page bounds or error messages.
 * Buffers opened through the same indexes share one line index per unchanged file but keep their
 * own pages and descriptors. Several tests alter the file after opening it, since a buffer goes on
 * describing the file as it was then.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "file_model/buffer_manager.hpp"
#include "file_model/in_memory_buffer_manager.hpp"
#include "file_model/line_scan.hpp"
#include "util/atomic_fs.hpp"
#include "test_support.hpp"

using file_model::buffer_manager::BufferManager;
using file_model::buffer_trait::FileChange;
using test_support::TempDir;

namespace {

std::vector<std::string> texts(const file_model::buffer_trait::Lines& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

// Line i holds the number i, so a line's text shows at once whether the right line was read.
std::filesystem::path numbered(const TempDir& dir, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(i) + "\n";
  return dir.write("n.log", s);
}

}  // namespace

TEST(BufferManager, LineTextsAndLengths) {
  TempDir dir;
  std::string long_line(70'000, 'z');
  // The byte order mark is a literal of its own because a hex escape takes in all hex digits after
  // it, and the "b" of "bom" is one.
  auto p = dir.write("t.log", "\xEF\xBB\xBF" "bom\nx\r\nq\r\r\ny\rmid\n" + long_line + "\nlast\r");
  auto b = BufferManager::open(dir.indexes(), "id", p);
  ASSERT_TRUE(b) << b.error();
  auto lines = b->read_lines_direct(0, 100);
  ASSERT_TRUE(lines);
  // The text loses every "\r" at its end, even on a last line without "\n", but keeps one in the
  // middle. The byte order mark stays part of the first line.
  EXPECT_EQ(texts(*lines),
            (std::vector<std::string>{"\xEF\xBB\xBF" "bom", "x", "q", "y\rmid", long_line, "last"}));
  // Lengths are counted in bytes and drop only one "\r", so "q\r\r\n" has length 2 though its text
  // is "q". The 16-bit list stops at 65535 for the line of 70,000 bytes.
  EXPECT_EQ(b->line_lengths(), (std::vector<std::uint16_t>{6, 1, 2, 5, 65535, 4}));
  // The index keeps the full length that the 16-bit list cannot hold.
  EXPECT_EQ(b->line_index().length(4), 70'000u);
  auto m = b->metadata();
  EXPECT_EQ(m.line_count, 6u);
  EXPECT_EQ(m.max_line_length, 70'000u);
  EXPECT_EQ(m.file_id, "id");
}

TEST(BufferManager, RangesAreCutAndEmptyRangesAnswerNothing) {
  TempDir dir;
  auto b = BufferManager::open(dir.indexes(), "id", dir.write("r.log", "a\nb\nc\n"));
  ASSERT_TRUE(b);
  struct Case {
    std::uint64_t start, end;
    std::vector<std::string> want;
  };
  for (const auto& c : std::vector<Case>{{0, 3, {"a", "b", "c"}}, {1, 99, {"b", "c"}}, {3, 9, {}},
                                         {2, 2, {}}, {10, 5, {}}}) {
    EXPECT_EQ(texts(*b->get_lines(c.start, c.end)), c.want) << c.start << ".." << c.end;
    EXPECT_EQ(texts(*b->read_lines_direct(c.start, c.end)), c.want) << c.start << ".." << c.end;
  }
}

// No bytes means no lines, not one empty line, and opening still succeeds.
TEST(BufferManager, EmptyFile) {
  TempDir dir;
  auto b = BufferManager::open(dir.indexes(), "id", dir.write("e.log", ""));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->metadata().line_count, 0u);
  EXPECT_TRUE(b->get_lines(0, 10)->empty());
  EXPECT_TRUE(b->line_lengths().empty());
}

TEST(BufferManager, PagingAroundTheMiddleAndReadAhead) {
  TempDir dir;
  auto b = BufferManager::open(dir.indexes(), "id", numbered(dir, 100'000));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->page().start_line, 0u);
  EXPECT_EQ(b->page().end_line, 20'000u);

  // A request wider than a page answers the page around its middle.
  auto wide = b->get_lines(0, 50'000);
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->size(), 20'000u);
  EXPECT_EQ(wide->front().line_number, 15'000u);
  EXPECT_EQ(wide->back().text, "34999");

  // The wide request moved the page, so it is put back to the start before the read-ahead is
  // tested.
  ASSERT_TRUE(b->load_page(0));
  auto near_end = b->get_lines(19'600, 19'700);
  ASSERT_TRUE(near_end);
  EXPECT_EQ(near_end->front().text, "19600");
  // The range lies in the last 400 lines of page 0..20,000, near enough to its end for the
  // following page to be read ahead.
  ASSERT_TRUE(b->preload());
  EXPECT_EQ(b->preload()->start_line, 20'000u);
  EXPECT_EQ(b->preload()->end_line, 40'000u);

  // Served from the read-ahead page, which reads the previous page ahead.
  auto next = b->get_lines(20'000, 20'100);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->front().text, "20000");
  // The read-ahead page has become the current one. As the request lies at its start, the page
  // before it is now the one held ready.
  EXPECT_EQ(b->page().start_line, 20'000u);
  ASSERT_TRUE(b->preload());
  EXPECT_EQ(b->preload()->start_line, 0u);
  EXPECT_EQ(b->preload()->end_line, 20'000u);
}

TEST(BufferManager, InvalidUtf8IsReplacedNotFatal) {
  TempDir dir;
  auto b = BufferManager::open(dir.indexes(), "id", dir.write("u.log", "fine\n\xC3(\xFF\n\xF0\x9F\x98\x80ok\n"));
  ASSERT_TRUE(b) << b.error();
  // Each broken sequence becomes one U+FFFD. The byte C3 needs a continuation byte, but "(" is
  // none, so C3 is replaced and "(" is kept. FF never occurs in UTF-8, and the valid four-byte
  // character stays whole.
  EXPECT_EQ(texts(*b->get_lines(0, 3)),
            (std::vector<std::string>{"fine", "\xEF\xBF\xBD(\xEF\xBF\xBD", "\xF0\x9F\x98\x80ok"}));
}

// A file truncated in place (and perhaps written again) no longer holds the
// indexed lines: reads from disk answer an error naming the change, never
// fewer or other lines; a file that only grew reads as before.
TEST(BufferManager, AFileTruncatedInPlaceIsAnErrorNamingTheChange) {
  // The old size of 138,890 bytes follows from 25,000 numbered lines: 20 + 270 + 3600 + 45,000 +
  // 90,000. The rewritten file is larger than that, so size alone cannot tell it from one that
  // grew.
  struct Case {
    const char* name;
    void (*change)(const std::filesystem::path&);
    const char* says;  // empty: reads as before
  } cases[] = {
      {"cut", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 4); },
       "The file on disk was truncated in place (was 138890 bytes, now 4 bytes) since it was opened: its lines can no "
       "longer be read. Re-open it to see the current contents."},
      {"written again", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::trunc) << std::string(140'000, 'w'); },
       "The file on disk was rewritten in place (was 138890 bytes, now 140000 bytes) since it was opened: its lines can "
       "no longer be read. Re-open it to see the current contents."},
      {"grown", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "more\n"; }, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto p = numbered(dir, 25'000);  // beyond the first page
    auto b = BufferManager::open(dir.indexes(), "id", p);
    ASSERT_TRUE(b) << b.error();
    c.change(p);
    for (int direct = 0; direct < 2; ++direct) {
      auto lines = direct ? b->read_lines_direct(1, 3) : b->get_lines(24'000, 24'002);
      if (*c.says == '\0') {
        ASSERT_TRUE(lines) << c.name << ": " << lines.error();
        EXPECT_EQ(texts(*lines), direct ? (std::vector<std::string>{"1", "2"}) : (std::vector<std::string>{"24000", "24001"}))
            << c.name;
      } else {
        ASSERT_FALSE(lines) << c.name;
        EXPECT_EQ(lines.error(), c.says) << c.name;
      }
    }
  }
}

TEST(BufferManager, ChangeDetection) {
  TempDir dir;
  auto p = dir.write("c.log", "abc\n");
  // A fixed time makes the later change exactly one nanosecond, whatever the clock says.
  test_support::set_mtime(p, 1'700'000'000, 0);
  auto b = BufferManager::open(dir.indexes(), "id", p);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b->check_file_changed_on_disk(), std::nullopt);
  EXPECT_TRUE(b->holds_file_descriptor());

  test_support::set_mtime(p, 1'700'000'000, 1);  // same size, other nanosecond
  // The pair holds the size at opening and the size now. Equal sizes still count as a change
  // because the nanoseconds differ.
  EXPECT_EQ(*b->check_file_changed_on_disk(), (FileChange{4, 4}));
  // Noticing a change also lets go of the descriptor.
  EXPECT_FALSE(b->holds_file_descriptor());

  std::ofstream(p, std::ios::app) << "more\n";
  EXPECT_EQ(*b->check_file_changed_on_disk(), (FileChange{4, 9}));
  // The check only reports. Line count, size and readable lines stay those of the opening until
  // the file is opened again, and a direct read works although the descriptor was given up.
  EXPECT_EQ(b->metadata().line_count, 1u);
  EXPECT_EQ(b->metadata().file_size, 4u);
  EXPECT_EQ(b->read_lines_direct(0, 5)->size(), 1u);

  std::filesystem::remove(p);
  auto gone = b->check_file_changed_on_disk();
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("Failed to stat file: ")) << gone.error();
}

TEST(BufferManager, WorkersShareOneIndex) {
  TempDir dir;
  auto p = numbered(dir, 1000);
  auto a = BufferManager::open(dir.indexes(), "a", p);
  auto b = BufferManager::open(dir.indexes(), "b", p);
  ASSERT_TRUE(a && b);
  // Comparing addresses proves that both hold the same index object and not two equal ones.
  EXPECT_EQ(a->shared_line_index().get(), b->shared_line_index().get());
  // Private readers and pages.
  ASSERT_TRUE(a->load_page(500));
  EXPECT_EQ(b->page().start_line, 0u);
  // Releasing one buffer's resources must not close the file under the other.
  a->release_pinned_resources();
  EXPECT_FALSE(a->holds_file_descriptor());
  EXPECT_TRUE(b->holds_file_descriptor());
  EXPECT_EQ(b->read_lines_direct(999, 1000)->front().text, "999");

  // A changed file gets an index of its own.
  std::ofstream(p, std::ios::app) << "1000\n";
  test_support::set_mtime(p, 1'800'000'000, 0);
  auto c = BufferManager::open(dir.indexes(), "c", p);
  ASSERT_TRUE(c);
  // Buffer a still holds the old index, so the new one cannot happen to get its address.
  EXPECT_NE(c->shared_line_index().get(), a->shared_line_index().get());
  EXPECT_EQ(c->metadata().line_count, 1001u);
}

TEST(BufferManager, OnlyBuffersOpenedThroughTheSameIndexesShareOne) {
  TempDir dir;
  auto p = numbered(dir, 1000);
  file_model::line_indexes::LineIndexes other;
  auto a = BufferManager::open(dir.indexes(), "a", p);
  ASSERT_TRUE(a);
  // Waits until the sidecar writes begun by the first opening are done. The second opening then
  // meets a settled cache folder, and even so must have an index object of its own.
  dir.indexes().sidecars.wait_all();
  auto b = BufferManager::open(other, "b", p);
  ASSERT_TRUE(b);
  EXPECT_NE(a->shared_line_index().get(), b->shared_line_index().get());
  EXPECT_EQ(&a->line_indexes(), &dir.indexes());
  EXPECT_EQ(&b->line_indexes(), &other);
  EXPECT_EQ(b->metadata().line_count, 1000u);
}

// A file buffer answers its file's index through the text buffer's face
// (searches reach it there); a memory buffer has none.
TEST(BufferManager, TheTextBufferAnswersTheFilesLineIndex) {
  TempDir dir;
  auto p = numbered(dir, 10);
  auto b = BufferManager::open(dir.indexes(), "a", p);
  ASSERT_TRUE(b);
  const file_model::buffer_trait::TextBuffer& text = *b;
  ASSERT_NE(text.file_line_index(), nullptr);
  EXPECT_EQ(text.file_line_index(), b->shared_line_index().get());
  EXPECT_EQ(text.file_line_index()->size(), 10u);
  const auto mem = file_model::in_memory_buffer_manager::InMemoryBufferManager::from_text("m", "n.log", "a\nb\n");
  EXPECT_EQ(static_cast<const file_model::buffer_trait::TextBuffer&>(mem).file_line_index(), nullptr);
}

TEST(BufferManager, OpenErrors) {
  TempDir dir;
  auto missing = BufferManager::open(dir.indexes(), "id", dir.path() / "missing.log");
  ASSERT_FALSE(missing);
  // A missing file already fails when its metadata is read, one step before the opening tested
  // next.
  EXPECT_TRUE(missing.error().starts_with("Failed to read file metadata: ")) << missing.error();
  // A file the system refuses to open (as one of mode 000 is to any user
  // but root): the scan that opens a buffer's file answers the reason.
  auto p = dir.write("locked.log", "x\n");
  util::atomic_fs::SystemCalls refused = util::atomic_fs::kSystemCalls;
  // The comma expression sets errno and then returns -1, as a failing system call does. The other
  // calls in the copied table stay real.
  refused.openat = [](int, const char*, int, unsigned) { return errno = EACCES, -1; };
  auto locked = file_model::line_scan::scan_file(p, nullptr, refused);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), "Failed to open file: Permission denied (os error 13)");
}
