/*
 * Checks the sidecar files that store a log's line index on disk, and the folder that holds them.
 * One group of tests writes or forges a sidecar, looks at its bytes and loads it again, which
 * works only while header and log still agree on size and time. The other group fills the folder
 * with files of known size and age and checks counting, trimming, sweeping and clearing. The
 * folder and its cap come from environment variables, which the whole process shares, so tests
 * that set the cap unset it again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "file_model/index_cache.hpp"
#include "file_model/line_scan.hpp"
#include "test_support.hpp"

namespace ic = file_model::index_cache;
using file_model::line_index::LineIndex;
using test_support::TempDir;

namespace {

// Takes the value without a check, so it is only for logs that can be read.
LineIndex scan(const std::filesystem::path& p) { return *file_model::line_scan::scan_file(p, nullptr); }

// Reads n bytes as a little-endian number, starting at the highest: bytes 01 02 give 2, then 2 *
// 256 + 1 = 513. The cast keeps bytes from 80 up from being widened as negative numbers.
std::uint64_t le(const std::string& s, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Replaces bytes in place, or appends them when the position is exactly the file's end. A position
// past the end throws.
void overwrite(const std::filesystem::path& p, std::size_t at, const std::string& bytes) {
  std::string s = test_support::read_all(p);
  s.replace(at, bytes.size(), bytes);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

}  // namespace

TEST(IndexCache, SidecarLayoutOfASmallLog) {
  TempDir dir;
  auto log = dir.write("a.log", "a\r\n\r\nb");
  test_support::set_mtime(log, 1'700'000'000, 123'456'789);
  auto side = ic::write(log, scan(log));
  ASSERT_TRUE(side) << side.error();
  EXPECT_EQ(side->parent_path(), dir.cache());
  // 64 characters and the 8 of ".tvindex".
  EXPECT_EQ(side->filename().string().size(), 64u + 8u);
  std::string s = test_support::read_all(*side);
  // A header of 48 bytes and three entries of 12.
  ASSERT_EQ(s.size(), 84u);
  // The explicit length keeps the zero byte that belongs to the mark.
  EXPECT_EQ(s.substr(0, 8), std::string("TVINDEX\0", 8));
  EXPECT_EQ(le(s, 8, 4), 1u);
  // From here the header holds the log's size and the second of its last change, then the line
  // count and the longest line.
  EXPECT_EQ(le(s, 12, 8), 6u);
  EXPECT_EQ(le(s, 20, 8), 1'700'000'000u);
  EXPECT_EQ(le(s, 28, 8), 3u);
  EXPECT_EQ(le(s, 36, 4), 1u);
  EXPECT_EQ(le(s, 40, 8), 123'456'789u);  // nanoseconds within the second
  // Each entry is an 8-byte start and a 4-byte length without padding. In "a\r\n\r\nb" the second
  // line starts at byte 3 and is empty, and "b" is at byte 5.
  const std::uint64_t entries[3][2] = {{0, 1}, {3, 0}, {5, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(le(s, 48 + 12 * i, 8), entries[i][0]);
    EXPECT_EQ(le(s, 56 + 12 * i, 4), entries[i][1]);
  }
  auto loaded = ic::try_load(log);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(line_entries(*loaded), line_entries(scan(log)));
}

TEST(IndexCache, EmptyLogGivesHeaderOnly) {
  TempDir dir;
  auto log = dir.write("e.log", "");
  auto side = ic::write(log, scan(log));
  ASSERT_TRUE(side);
  EXPECT_EQ(std::filesystem::file_size(*side), 48u);
  auto loaded = ic::try_load(log);
  // An index without lines is still a loaded index, distinct from a sidecar that is refused.
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 0u);
}

// Each case starts from a fresh folder and a valid sidecar of 72 bytes (48 + 2 * 12), then spoils
// one thing. Bytes after the last entry do no harm, but one byte too few does.
TEST(IndexCache, DamagedOrStaleSidecarsAreIgnored) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& log, const std::filesystem::path& side)> spoil;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"intact", [](auto&, auto&) {}, true},
      {"47 bytes", [](auto&, auto& s) { std::filesystem::resize_file(s, 47); }, false},
      {"magic", [](auto&, auto& s) { overwrite(s, 0, "TVINDEY"); }, false},
      {"version 2", [](auto&, auto& s) { overwrite(s, 8, std::string("\2", 1)); }, false},
      {"one byte short", [](auto&, auto& s) { std::filesystem::resize_file(s, 48 + 24 - 1); }, false},
      {"extra bytes", [](auto&, auto& s) { overwrite(s, 72, "junk"); }, true},
      {"log size",
       [](auto& l, auto&) {
         std::ofstream(l, std::ios::app) << "z";
         // Appending changed the time as well. Setting it back leaves the size as the only
         // difference.
         test_support::set_mtime(l, 1'700'000'000, 5);
       },
       false},
      {"log second", [](auto& l, auto&) { test_support::set_mtime(l, 1'700'000'001, 5); }, false},
      {"log nanoseconds", [](auto& l, auto&) { test_support::set_mtime(l, 1'700'000'000, 6); }, false},
      {"reserved field holds other nanoseconds",
       [](auto&, auto& s) { overwrite(s, 40, std::string("\6", 1)); }, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto log = dir.write("x.log", "ab\ncd\n");
    test_support::set_mtime(log, 1'700'000'000, 5);
    auto side = ic::write(log, scan(log));
    ASSERT_TRUE(side);
    c.spoil(log, *side);
    // A refused sidecar gives an empty result, so the caller can scan the log instead.
    EXPECT_EQ(ic::try_load(log).has_value(), c.loads) << c.name;
  }
}

TEST(IndexCache, SidecarSizeCap) {
  TempDir dir;
  auto log = dir.write("x.log", "x\n");
  auto sized = [](std::uint64_t n) {
    file_model::packed_storage::PackedStorage s;
    s.resize_uninitialized(n * 12);  // never touched: the cap is checked first
    return LineIndex::from_storage(std::move(s), 0);
  };
  // 43,690,663 entries of 12 bytes and the header come to 524,288,004 bytes, 4 over the cap. One
  // entry fewer would fit.
  auto over = ic::write(log, sized(43'690'663));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "sidecar would be 524288004 bytes; cap is 524288000");
  // The refusal comes before anything is created, even the folder.
  EXPECT_FALSE(std::filesystem::exists(dir.cache()));
}

TEST(IndexCache, FolderCapFromTheEnvironment) {
  // Blanks around the number and a leading plus are accepted, and 0 is a real cap. Anything else
  // falls back to the default of 5 GiB, including 2^64, which no longer fits 64 bits, while 2^64 -
  // 1 still does.
  const std::vector<std::pair<const char*, std::uint64_t>> cases = {
      {" 1024 ", 1024}, {"+1024", 1024}, {"0", 0}, {"-1", 5'368'709'120}, {"1e9", 5'368'709'120},
      {"+", 5'368'709'120}, {"", 5'368'709'120}, {"18446744073709551616", 5'368'709'120},
      {"18446744073709551615", 18'446'744'073'709'551'615u}};
  for (auto [value, want] : cases) {
    ::setenv("WOX_TV_CACHE_MAX_BYTES", value, 1);
    EXPECT_EQ(ic::max_cache_total_bytes(), want) << value;
  }
  ::unsetenv("WOX_TV_CACHE_MAX_BYTES");
  EXPECT_EQ(ic::max_cache_total_bytes(), 5'368'709'120u);
}

TEST(IndexCache, CacheRoot) {
  TempDir dir;
  ::setenv("WOX_TV_CACHE_DIR", "   ", 1);
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("USERPROFILE");
  // A variable of blanks only counts as not set, so the home folder is used.
  EXPECT_EQ(ic::cache_root()->string(), "/home/someone/.brindlewick/.tarnvale/cache/tvindex");
  ::setenv("WOX_TV_CACHE_DIR", "  /tmp/c  ", 1);
  EXPECT_EQ(ic::cache_root()->string(), "/tmp/c/tvindex");
  ::unsetenv("WOX_TV_CACHE_DIR");
  ::unsetenv("HOME");
  // With neither variable left there is no folder to fall back on, and the caller gets an error
  // rather than a relative path.
  EXPECT_EQ(ic::cache_root().error(), "could not determine user home directory");
}

TEST(IndexCache, TrimmingOldestFirstAndFileNameRule) {
  TempDir dir;
  std::filesystem::create_directories(dir.cache());
  auto put = [&](const std::string& name, std::size_t size, time_t t) {
    auto p = dir.cache() / name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    // The time is set after the stream has closed, since writing would replace it.
    test_support::set_mtime(p, t, 0);
    return p;
  };
  auto a = put("a.tvindex", 100, 1000), b = put("b.tvindex", 100, 2000), c = put("c.tvindex", 100, 3000);
  // These names break the rule of a lower-case ".tvindex" ending after a non-empty stem. They are
  // the oldest and largest files, so if they counted, the totals and the trimming order would both
  // change.
  auto upper = put("x.TVINDEX", 500, 10), old = put("x.tvindex.old", 500, 10), dot = put(".tvindex", 500, 10);

  auto stats = ic::index_cache_stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->file_count, 3u);
  EXPECT_EQ(stats->total_bytes, 300u);
  EXPECT_EQ(ic::to_json(*stats).dump(),
            fmt::format(R"({{"dir":"{}","fileCount":3,"totalBytes":300,"maxTotalBytes":5368709120}})",
                        dir.cache().string()));

  // The argument is the size to get down to: 300 becomes 200, still over 150, then 100, where
  // trimming stops. Age is the time of last change.
  EXPECT_EQ(ic::evict_lru(150), 2u);  // 150 over: A and B go, C stays
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_TRUE(std::filesystem::exists(c));

  EXPECT_EQ(*ic::clear_index_cache(), 1u);
  for (const auto& p : {upper, old, dot}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST(IndexCache, TemporariesOfCutShortWritesCountUntilTheSweepAtStart) {
  TempDir dir;
  std::filesystem::create_directories(dir.cache());
  // The sweep compares ages with the clock, so the times are set relative to now.
  const time_t now = ::time(nullptr);
  auto put = [&](const std::string& name, std::size_t size, time_t t) {
    auto p = dir.cache() / name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    test_support::set_mtime(p, t, 0);
    return p;
  };
  // The sizes 100, 1000, 10 and 1 make the total show which files were counted: 1111 means these
  // four, without the 5 bytes of the foreign file.
  auto side = put("a.tvindex", 100, now - 7200);
  auto stale = put("a.tvindex.0123456789abcdef.tv-tmp", 1000, now - 3600);
  auto legacy = put("b.tvindex.tv-tmp", 10, now - 3600);
  auto fresh = put("c.tvindex.fedcba9876543210.tv-tmp", 1, now);
  auto other = put("notes.tv-tmp", 5, now - 3600);  // not the cache's

  auto stats = ic::index_cache_stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->file_count, 4u);
  EXPECT_EQ(stats->total_bytes, 1111u);
  // Trimming leaves temporaries alone: one may belong to a write going on.
  EXPECT_EQ(*ic::evict_lru(0), 1u);
  EXPECT_FALSE(std::filesystem::exists(side));

  // The two temporaries of an hour ago are past the limit of ten minutes, with or without the
  // extra part in the name. The fresh one stays.
  EXPECT_EQ(*ic::sweep_stale_temporaries(std::chrono::minutes(10)), 2u);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_FALSE(std::filesystem::exists(legacy));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(ic::index_cache_stats()->file_count, 1u);
  // Clearing, unlike trimming, also takes fresh temporaries.
  EXPECT_EQ(*ic::clear_index_cache(), 1u);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST(IndexCache, CapZeroLeavesTheFolderEmptyAfterAWrite) {
  TempDir dir;
  ::setenv("WOX_TV_CACHE_MAX_BYTES", "0", 1);
  auto log = dir.write("x.log", "x\n");
  // The write succeeds although trimming then removes its file, so a path that was returned need
  // not exist any more.
  ASSERT_TRUE(ic::write(log, scan(log)));
  EXPECT_EQ(ic::index_cache_stats()->file_count, 0u);
  ::unsetenv("WOX_TV_CACHE_MAX_BYTES");
}

// A folder that was never created counts as empty in all three calls, not as an error.
TEST(IndexCache, StatsOfAMissingFolder) {
  TempDir dir;
  auto stats = ic::index_cache_stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->dir, dir.cache().string());
  EXPECT_EQ(stats->file_count, 0u);
  EXPECT_EQ(*ic::clear_index_cache(), 0u);
  EXPECT_EQ(*ic::evict_lru(0), 0u);
}

TEST(IndexCache, LargeSidecarLoadsWholeAcrossItsParts) {
  // A sparse log and a sparse sidecar of 3.5 million entries (42 MB, read in
  // several parts); marked entries at the part boundaries must come back.
  TempDir dir;
  auto log = dir.path() / "big.log";
  { std::ofstream(log, std::ios::binary); }
  // Gives the log the size that the header below names, without writing a gigabyte.
  std::filesystem::resize_file(log, 1'000'000'000);
  test_support::set_mtime(log, 1'700'000'000, 42);
  const std::uint64_t n = 3'500'000;
  auto side = *ic::sidecar_path(log);
  std::filesystem::create_directories(side.parent_path());
  int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(48 + 12 * n)), 0);
  unsigned char h[48] = {'T', 'V', 'I', 'N', 'D', 'E', 'X', 0};
  // Writes v in w bytes, lowest first, the reverse of le above.
  auto put = [](unsigned char* d, std::uint64_t v, int w) {
    for (int i = 0; i < w; ++i) d[i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put(h + 8, 1, 4), put(h + 12, 1'000'000'000, 8), put(h + 20, 1'700'000'000, 8), put(h + 28, n, 8);
  put(h + 36, 77, 4), put(h + 40, 42, 8);
  ASSERT_EQ(::pwrite(fd, h, 48, 0), 48);
  // Some of these entries cross round sizes of the entry data: 1,398,101 * 12 = 16,777,212, so
  // that entry begins 4 bytes before 16 MiB and ends after it. Entry 2,796,202 crosses 32 MiB in
  // the same way.
  std::vector<std::uint64_t> marked = {0, 1, 21'845, 21'846, 1'000'000, 1'398'101, 2'796'202, n - 1};
  for (std::uint64_t i : marked) {
    unsigned char e[12];
    put(e, i * 7 + 1, 8), put(e + 8, static_cast<std::uint32_t>(i % 1000 + 1), 4);
    ASSERT_EQ(::pwrite(fd, e, 12, static_cast<off_t>(48 + 12 * i)), 12);
  }
  ::close(fd);
  auto idx = ic::try_load(log);
  ASSERT_TRUE(idx);
  ASSERT_EQ(idx->size(), n);
  // The longest line is taken from the header and not worked out again: entry 21,845 alone has
  // length 846.
  EXPECT_EQ(idx->max_line_length(), 77u);
  for (std::uint64_t i : marked) {
    EXPECT_EQ(idx->offset(i), i * 7 + 1) << i;
    EXPECT_EQ(idx->length(i), i % 1000 + 1) << i;
  }
  // Entry 2 was never written and reads as zeros from the sparse file, so nothing of its marked
  // neighbours has spilled into it.
  EXPECT_EQ(idx->offset(2), 0u);
}
