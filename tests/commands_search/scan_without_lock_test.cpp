// The whole-file reads (searches, long range reads, copies) read through a
// private reader without the open-file registry's lock: other commands, on
// other files or on the same one, are served while such a read is stopped
// half-way by a gated source.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <stdlib.h>

#include "command_fixture.hpp"
#include "file_model/index_cache.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/session.hpp"

namespace {

using file_model::buffer_trait::Lines;
using file_model::session::SessionRegistry;

// Opens once; every private read waits at it until it is opened.
class Gate {
 public:
  // Returns once a private reader has come to `arrive`. The flag is tested under the lock, so a
  // reader that came before this call is not missed.
  void wait_for_reader() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return reading_; });
  }
  // The gate stays open for good, since nothing sets `open_` back. A test that must stop another
  // read needs a new `Gate`.
  void open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Reports the reader before it blocks; in the other order the test in `wait_for_reader` and the
  // reader would wait for each other. Both conditions share `cv_`, hence `notify_all`.
  void arrive() {
    std::unique_lock l(m_);
    reading_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool reading_ = false, open_ = false;
};

// Line i is "hit i" for every third line, else "miss i".
Lines numbered(std::uint64_t start, std::uint64_t end, std::uint64_t count) {
  Lines out;
  // An end past `count` is cut and a start past it gives an empty list, so callers may ask beyond
  // the last line.
  for (std::uint64_t i = start; i < std::min(end, count); ++i)
    out.push_back({(i % 3 == 0 ? "hit " : "miss ") + std::to_string(i), i});
  return out;
}

// A source whose own reads answer at once and whose private readers wait at
// the gate.
class GatedSource : public file_model::buffer_trait::TextBuffer {
 public:
  // More than `kLongReadLines`, so that a range over the whole source counts as a long read.
  static constexpr std::uint64_t kLines = file_model::session::kLongReadLines + 1000;
  GatedSource(std::string id, Gate& gate) : id_(std::move(id)), gate_(gate) {}

  file_model::file_metadata::FileMetadata metadata() const override { return {id_, kLines, 10, kLines * 10, "gated"}; }
  std::vector<std::uint16_t> line_lengths() const override { return std::vector<std::uint16_t>(kLines, 10); }
  // Does not touch the gate: a command that reads through the registered buffer gets its lines
  // even while a private reader is stopped.
  std::expected<Lines, std::string> get_lines(std::uint64_t s, std::uint64_t e) override { return numbered(s, e, kLines); }
  std::expected<Lines, std::string> read_lines_direct(std::uint64_t s, std::uint64_t e) override {
    return numbered(s, e, kLines);
  }
  std::unique_ptr<file_model::source_reader::SourceReader> private_reader() const override {
    struct Reader : file_model::source_reader::SourceReader {
      Gate& gate;
      explicit Reader(Gate& g) : gate(g) {}
      std::uint64_t line_count() const override { return kLines; }
      std::expected<Lines, std::string> read_lines(std::uint64_t s, std::uint64_t e) override {
        // Every call passes the gate, but only those made before `open` block; a scan that reads
        // in several pieces is stopped at its first.
        gate.arrive();
        return numbered(s, e, kLines);
      }
    };
    // The reader refers to the gate and not to the source, so it can finish its scan after the
    // source was removed or replaced. The gate has to outlive it.
    return std::make_unique<Reader>(gate_);
  }

 private:
  std::string id_;
  Gate& gate_;
};

struct ScanWithoutLock : CommandFixture {
  Gate gate;
  std::filesystem::path dir;

  ScanWithoutLock() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sablemoor-scan-XXXXXX").string();
    // `mkdtemp` writes the final name over the X's, so it needs a writable string of our own.
    dir = ::mkdtemp(tmpl.data());
    ::setenv("WOX_TV_CACHE_DIR", (dir / "cache").c_str(), 1);
  }
  ~ScanWithoutLock() override {
    state.share_or_make<file_model::line_indexes::LineIndexes>()->sidecars.wait_all();  // they write into `dir`
    // With an error code `remove_all` does not throw on a file system error, which would end the
    // program from within a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  SessionRegistry& files() { return state.get<SessionRegistry>(); }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // `^hit` matches the lines whose number divides by three and none of the "miss" lines.
  command_layer::Json search(const std::string& id) {
    return {{"fileId", id}, {"pattern", "^hit"}, {"caseSensitive", true}, {"wholeWord", false}};
  }
  // An error counts as 0 as well, so a source that is closed or lent out reads like one without
  // stored matches.
  std::uint64_t stored_count(const std::string& id) {
    auto r = registry.call("get_search_results", {{"fileId", id}, {"offset", 0}, {"limit", 1'000'000}});
    return r ? r->size() : 0;
  }
};

TEST_F(ScanWithoutLock, OtherCommandsAreServedWhileALongReadWaits) {
  const std::string other = open_text("one\ntwo\n");
  const std::string log = write("small.log", "first\nsecond\n").string();
  const std::uint64_t n = GatedSource::kLines;
  struct LongRead {
    const char* command;
    command_layer::Json args;
  };
  const LongRead reads[] = {
      {"search_file", search("gated")},
      {"search_file_substring_lines", {{"fileId", "gated"}, {"query", "HIT"}}},
      {"get_file_range_text", {{"fileId", "gated"}, {"start", 0}, {"end", n}}},
      {"read_lines_direct", {{"fileId", "gated"}, {"start", 0}, {"end", n}}},
  };
  for (const auto& read : reads) {
    // A new gate for each command, as the last one is already open. Registering under the same id
    // puts a new source in place of the former.
    Gate fresh;
    (*files().lock())->register_buffer("gated", std::make_unique<GatedSource>("gated", fresh));
    auto scan = std::async(std::launch::async, [&] { return registry.call(read.command, read.args); });
    // Without this wait the other commands might run before the scan has begun, and the test would
    // prove nothing.
    fresh.wait_for_reader();

    // Served while the read is stopped: opening a file, reading another
    // source, and reading the source being scanned through its own buffer.
    auto others = std::async(std::launch::async, [&] {
      auto opened = registry.call("open_file", {{"path", log}});
      auto page = registry.call("get_lines", {{"fileId", other}, {"start", 0}, {"end", 2}});
      auto same = registry.call("get_lines", {{"fileId", "gated"}, {"start", 3}, {"end", 4}});
      return std::string(opened ? (*opened)["lineCount"].dump() : opened.error()) + " " +
             (page ? (*page)[1]["text"].get<std::string>() : page.error()) + " " +
             (same ? (*same)[0]["text"].get<std::string>() : same.error());
    });
    // Waiting is only a guard against hanging: with the lock held the other
    // commands finish only after the gate opens.
    const bool served_first = others.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Comes before any assertion that can leave the test: the futures of `std::async` block in
    // their destructors, so returning with the gate shut would hang.
    fresh.open();
    EXPECT_TRUE(served_first) << read.command;
    EXPECT_EQ(others.get(), "2 two hit 3") << read.command;
    auto answer = scan.get();
    ASSERT_TRUE(answer) << read.command << ": " << answer.error();
    // The multiples of three below n, rounded up: for n = 7 they are 0, 3 and 6, and (7 + 2) / 3 =
    // 3.
    const std::uint64_t hits = (n + 2) / 3;
    // The names are compared as strings, not as pointers. In the last branch 19 is the length of
    // the three expected lines with their two line breaks: 5 + 1 + 6 + 1 + 6.
    if (read.command == std::string("search_file")) EXPECT_EQ((*answer)["totalMatches"], hits);
    else if (read.command == std::string("search_file_substring_lines")) EXPECT_EQ(answer->size(), hits);
    else if (read.command == std::string("read_lines_direct")) EXPECT_EQ(answer->size(), n);
    else EXPECT_EQ(answer->get<std::string>().substr(0, 19), "hit 0\nmiss 1\nmiss 2");
  }
}

// What happens to a search's matches when its source changes hands before
// the scan ends.
TEST_F(ScanWithoutLock, MatchesGoToTheSourceThatWasScanned) {
  const std::uint64_t hits = (GatedSource::kLines + 2) / 3;
  auto registry_ptr = state.share<SessionRegistry>();
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool answered;
    // Matches to be found after the scan has answered, but before a lent source is given back.
    std::uint64_t stored_before_return;
  };
  // Filled on another thread by the "lent" case and read here only after `during.get()`, which
  // orders the two accesses.
  std::optional<file_model::session::DetachedBufferGuard> lent;
  const Case cases[] = {
      {"unchanged", [] {}, true, hits},
      {"closed", [&] { (*files().lock())->remove("gated").reset(); }, false, 0},
      {"replaced", [&] { (*files().lock())->register_buffer("gated", std::make_unique<GatedSource>("gated", gate)); },
       false, 0},
      // Lent to a run: stored when the run gives it back.
      {"lent", [&] { lent.emplace(*file_model::session::DetachedBufferGuard::detach(registry_ptr, "gated")); }, true, 0},
  };
  for (const auto& c : cases) {
    Gate fresh;
    (*files().lock())->register_buffer("gated", std::make_unique<GatedSource>("gated", fresh));
    auto scan = std::async(std::launch::async, [&] { return registry.call("search_file", search("gated")); });
    fresh.wait_for_reader();
    // On its own thread, so that a change that has to wait for the scan shows as `done_first`
    // being false instead of hanging the test.
    auto during = std::async(std::launch::async, c.meanwhile);
    const bool done_first = during.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    fresh.open();
    during.get();
    ASSERT_TRUE(done_first) << c.name;
    auto answer = scan.get();
    EXPECT_EQ(answer.has_value(), c.answered) << c.name;
    if (!c.answered) {
      // A replaced source gives the same error as a closed one: the id exists again, but it names
      // another source than the one scanned.
      EXPECT_EQ(answer.error(), "File not found: gated") << c.name;
    }
    EXPECT_EQ(stored_count("gated"), c.stored_before_return) << c.name;
    if (lent) {
      // Ending the guard returns the source, and the matches found in the meantime must then be
      // there.
      lent.reset();
      EXPECT_EQ(stored_count("gated"), hits) << c.name;
    }
  }
}

TEST_F(ScanWithoutLock, LongReadsOfRealSourcesMatchShortOnes) {
  std::string text;
  const std::uint64_t n = file_model::session::kLongReadLines * 2 + 7;
  for (std::uint64_t i = 0; i < n; ++i) text += (i % 3 == 0 ? "hit " : "miss ") + std::to_string(i) + "\n";
  auto opened = registry.call("open_file", {{"path", write("long.log", text).string()}});
  ASSERT_TRUE(opened) << opened.error();
  // The same text once as a file on disk and once as a memory buffer; both must give equal
  // answers.
  for (const std::string& id : {(*opened)["fileId"].get<std::string>(), open_text(text)}) {
    // The end lies five lines past the last one and must be cut, not refused. The answer has no
    // final line break, so one is added before comparing.
    auto whole = registry.call("get_file_range_text", {{"fileId", id}, {"start", 0}, {"end", n + 5}});
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->get<std::string>() + "\n", text);
    std::string pieces;
    // Pieces of 1000 lines, joined by the line break each answer leaves out, must give the text
    // again; the last piece may also reach past the end.
    for (std::uint64_t s = 0; s < n; s += 1000) {
      auto part = registry.call("get_file_range_text", {{"fileId", id}, {"start", s}, {"end", s + 1000}});
      pieces += part->get<std::string>() + "\n";
    }
    EXPECT_EQ(pieces, text);
    auto found = registry.call("search_file", search(id));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ((*found)["totalMatches"], (n + 2) / 3);
    EXPECT_EQ(stored_count(id), (n + 2) / 3);
  }
}

}  // namespace
