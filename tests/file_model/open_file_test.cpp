/*
 * Follows `open_file` from a path to a usable buffer: the file is checked, its index is scanned or
 * loaded from a sidecar, events report the progress, and a background writer stores the sidecar.
 * Because that writer has its own thread, tests call `wait_all` or `shutdown` before they look at
 * its files or messages. The last two tests drive `SidecarWriter` directly, without a session.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "file_model/file_reader.hpp"
#include "file_model/file_stat.hpp"
#include "file_model/index_cache.hpp"
#include "file_model/line_scan.hpp"
#include "file_model/sidecar_writer.hpp"
#include "test_support.hpp"

using test_support::Commands;
using test_support::TempDir;

namespace {

std::vector<command_layer::RecordingEventSink::Event> named(const Commands& c, const std::string& name) {
  std::vector<command_layer::RecordingEventSink::Event> out;
  for (auto& e : c.events.events())
    if (e.name == name) out.push_back(e);
  return out;
}

}  // namespace

TEST(OpenFile, SmallLogOpensCachesItsIndexAndReusesIt) {
  TempDir dir;
  auto log = dir.write("a.log", "a\r\n\r\nb");
  Commands c;
  auto first = c.call("open_file", {{"path", log.string()}});
  ASSERT_TRUE(first) << first.error();
  const std::string id = (*first)["fileId"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(first->dump(), fmt::format(R"({{"fileId":"{}","lineCount":3,"maxLineLength":1,"fileSize":6,"filePath":"{}"}})",
                                       id, std::filesystem::canonical(log).string()));

  auto progress = named(c, "file://index-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().payload.dump(),
            fmt::format(R"({{"bytesProcessed":6,"bytesTotal":6,"fileId":"{}","linesSoFar":3,"maxLineLengthSoFar":1}})", id));
  auto ready = named(c, "file://index-ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].payload.dump(),
            fmt::format(R"({{"fileId":"{}","fileSize":6,"lineCount":3,"maxLineLength":1}})", id));

  // The sidecar is written in the background, so its size can be relied on only once the writer
  // has finished.
  c.indexes().sidecars.wait_all();
  auto side = file_model::index_cache::sidecar_path(log);
  ASSERT_TRUE(side);
  ASSERT_EQ(std::filesystem::file_size(*side), 84u);

  // Close it so that no open buffer lends its index; then mark the sidecar
  // (a different maximum) to see that the second open reads it.
  ASSERT_TRUE(c.call("close_file", {{"fileId", id}}));
  std::string s = test_support::read_all(*side);
  // Byte 36 is part of the stored maximum. A fresh scan would give 1, so the 9 seen after the
  // second open can only come from this file.
  s[36] = 9;
  std::ofstream(*side, std::ios::binary | std::ios::trunc) << s;

  Commands again;
  auto second = again.call("open_file", {{"path", log.string()}});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)["lineCount"], 3);
  EXPECT_EQ((*second)["maxLineLength"], 9);
  auto p2 = named(again, "file://index-progress");
  // A loaded index needs no scan, so there is a single event, and it is already complete.
  ASSERT_EQ(p2.size(), 1u);
  EXPECT_EQ(p2[0].payload["bytesProcessed"], 6);
  EXPECT_EQ(p2[0].payload["bytesTotal"], 6);
  EXPECT_EQ(p2[0].payload["linesSoFar"], 3);
}

TEST(OpenFile, EmptyFileAndErrors) {
  TempDir dir;
  Commands c;
  auto empty = c.call("open_file", {{"path", dir.write("e.log", "").string()}});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ((*empty)["lineCount"], 0);
  EXPECT_EQ((*empty)["maxLineLength"], 0);
  auto progress = named(c, "file://index-progress");
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].payload["bytesProcessed"], 0);
  EXPECT_EQ(progress[0].payload["linesSoFar"], 0);

  // The explicit length 3 keeps the NUL in the string; built from the literal alone, it would end
  // after `a`.
  EXPECT_EQ(c.call("open_file", {{"path", std::string("a\0b", 3)}}).error(), "File path contains a null byte");
  EXPECT_EQ(c.call("open_file", {{"path", "no/such.log"}}).error(), "File not found: no/such.log");
}

// Only a regular file is opened: a FIFO without a writer, a device that
// never ends and a folder are refused at once.
TEST(OpenFile, RefusesAnythingButARegularFile) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.log";
  // Opening a FIFO for reading normally blocks until a writer appears, so without the check the
  // test would hang here, not fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Commands c;
  for (const std::string& path : {fifo.string(), std::string("/dev/zero"), dir.path().string()}) {
    auto r = c.call("open_file", {{"path", path}});
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "Failed to open file: not a regular file") << path;
  }
  // The reader and the scanner are called directly, because each must refuse such a file without
  // relying on the command.
  auto reader = file_model::file_reader::open_log(fifo);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error(), "Failed to open file: not a regular file");
  auto scanned = file_model::line_scan::scan_file("/dev/zero", nullptr);
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(), "Failed to open file: not a regular file");
}

TEST(OpenFile, InvalidUtf8OpensWithReplacementCharacters) {
  TempDir dir;
  Commands c;
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. Each becomes its own U+FFFD, so the text
  // shows two, and the open still succeeds.
  auto r = c.call("open_file", {{"path", dir.write("bad.log", "ok\nbad \xFF\xFE here\n").string()}});
  ASSERT_TRUE(r) << r.error();
  auto lines = c.call("get_lines", {{"fileId", (*r)["fileId"]}, {"start", 0}, {"end", 5}});
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(lines->dump(),
            R"([{"lineNumber":0,"text":"ok"},{"lineNumber":1,"text":"bad \ufffd\ufffd here"}])"_json.dump());
}

TEST(OpenFile, RelativePathShowsTheCanonicalPathAndTwoOpensAreTwoSources) {
  TempDir dir;
  auto log = dir.write("r.log", "x\n");
  std::filesystem::create_directory(dir.path() / "sub");
  Commands c;
  // The detour through `sub/..` makes this spelling differ from the canonical path, although both
  // opens reach the same file.
  auto via = (dir.path() / "sub" / ".." / "r.log").string();
  auto a = c.call("open_file", {{"path", via}});
  auto b = c.call("open_file", {{"path", log.string()}});
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)["filePath"], std::filesystem::canonical(log).string());
  EXPECT_NE((*a)["fileId"], (*b)["fileId"]);
  EXPECT_TRUE(c.call("get_file_metadata", {{"fileId", (*a)["fileId"]}}));
  EXPECT_TRUE(c.call("get_file_metadata", {{"fileId", (*b)["fileId"]}}));
}

TEST(OpenFile, OpeningAnotherFileReleasesTheOthersReaders) {
  TempDir dir;
  Commands c;
  auto a = c.call("open_file", {{"path", dir.write("a.log", "a1\na2\n").string()}});
  ASSERT_TRUE(a);
  const std::string id = (*a)["fileId"];
  // The lock is released when the lambda returns; held longer, it would block the commands called
  // between the checks.
  auto holds = [&] {
    auto lock = c.files->lock();
    return (*lock)->get(id)->holds_file_descriptor();
  };
  EXPECT_TRUE(holds());
  ASSERT_TRUE(c.call("open_file", {{"path", dir.write("b.log", "b\n").string()}}));
  EXPECT_FALSE(holds());
  // Reading needs the file again, so the buffer reopens it on demand and then holds a descriptor
  // once more.
  auto text = c.call("get_file_range_text", {{"fileId", id}, {"start", 0}, {"end", 2}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "a1\na2");
  EXPECT_TRUE(holds());
}

TEST(OpenFile, AFailedSidecarWriteOnlyWarns) {
  TempDir dir;
  auto log = dir.write("w.log", "one\ntwo\n");
  // A regular file stands where the cache folder is expected, so creating `tvindex` under it must
  // fail. The open has to succeed all the same, with the failure reported only on stderr.
  dir.write("blocker", "a file where the cache folder should be");
  ::setenv("WOX_TV_CACHE_DIR", (dir.path() / "blocker").c_str(), 1);
  Commands c;
  testing::internal::CaptureStderr();
  auto r = c.call("open_file", {{"path", log.string()}});
  // Has to run before the capture ends, or the warning from the writer thread could be missed.
  c.indexes().sidecars.wait_all();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["lineCount"], 2);
  const std::string prefix = "[index_cache] write skipped for " + std::filesystem::canonical(log).string() +
                             ": create_dir_all(" + (dir.path() / "blocker" / "tvindex").string() + "): ";
  EXPECT_TRUE(err.starts_with(prefix)) << err;
  EXPECT_TRUE(err.ends_with("\n"));
}

TEST(OpenFile, AFileThatChangedWhileScannedIsNotCached) {
  TempDir dir;
  auto log = dir.write("g.log", "grown\n");
  auto idx = std::make_shared<const file_model::line_index::LineIndex>();
  testing::internal::CaptureStderr();
  file_model::index_cache::SidecarWriter writer;
  // The size passed in is 3, while `grown\n` has 6 bytes. The writer notices the difference and
  // drops the index, which may not match the file's present contents.
  writer.write_in_background(log, idx, 3, std::nullopt);
  writer.wait_all();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[index_cache] write skipped for " + log.string() + ": the file changed while it was indexed\n");
  EXPECT_FALSE(std::filesystem::exists(*file_model::index_cache::sidecar_path(log)));
}

// Shutting the writer down writes what was queued and joins its thread.
TEST(OpenFile, ShuttingTheSidecarWriterDownWritesAndJoins) {
  // On Linux, `/proc/self/task` has one entry for each thread of the process.
  auto live_threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  TempDir dir;
  file_model::index_cache::SidecarWriter writer;
  // Counted after the writer is constructed, so the one extra thread seen later was started by
  // queuing a write, and it serves all three logs.
  const std::size_t before = live_threads();
  std::vector<std::filesystem::path> logs;
  for (int i = 0; i < 3; ++i) {
    auto log = dir.write(fmt::format("w{}.log", i), "one\ntwo\n");
    // Size and time are taken before the scan, so a file that grows during it no longer matches
    // the size given to the writer.
    auto st = file_model::file_stat::stat_path(log);
    auto idx = file_model::line_scan::scan_file(log, nullptr);
    ASSERT_TRUE(st && idx);
    writer.write_in_background(
        log, std::make_shared<const file_model::line_index::LineIndex>(std::move(*idx)), st->size, st->modified_nanos);
    logs.push_back(log);
  }
  EXPECT_EQ(live_threads(), before + 1);  // one writer thread
  writer.shutdown();
  EXPECT_EQ(live_threads(), before);
  // `shutdown` finishes the queue before it returns, so each index can be loaded without a call to
  // `wait_all`.
  for (const auto& log : logs) EXPECT_TRUE(file_model::index_cache::try_load(log)) << log;
}
