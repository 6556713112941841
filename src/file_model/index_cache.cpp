/*
 * Stores line indexes on disk and hands one back only while the log's size and modification time
 * equal those in its header. write and try_load share one fixed little-endian layout, so a change
 * to a field's order or width has to be made in both, along with kVersion. Both find the file
 * through sidecar_path, which hashes the log's key under cache_root. After a successful write,
 * evict_lru trims the folder. It and the statistics, sweep and clear functions each work from a
 * fresh list_cache listing, since no listing is kept between calls.
 */
#include "file_model/index_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <utf8proc.h>

#include "file_model/file_stat.hpp"
#include "util/atomic_fs.hpp"
#include "util/cpu_pool.hpp"
#include "util/hex_text.hpp"
#include "util/os_error.hpp"
#include "util/path_display.hpp"
#include "util/run_parts.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace file_model::index_cache {

namespace fs = std::filesystem;
using util::os_error;

nlohmann::ordered_json to_json(const CacheStats& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["dir"] = s.dir;
  j["fileCount"] = s.file_count;
  j["totalBytes"] = s.total_bytes;
  j["maxTotalBytes"] = s.max_total_bytes;
  return j;
}

std::expected<std::uint32_t, std::string> read_u32_le(file_reader::BufferedReader& r) {
  unsigned char b[4];
  if (auto ok = r.read_exact(b, 4); !ok) return std::unexpected(ok.error());
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::expected<std::uint64_t, std::string> read_u64_le(file_reader::BufferedReader& r) {
  unsigned char b[8];
  if (auto ok = r.read_exact(b, 8); !ok) return std::unexpected(ok.error());
  std::uint64_t v = 0;
  // Starts at the last byte, the highest one: 01 02 followed by six zero bytes ends as 0x0201, or
  // 513.
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so cache_root moves on to its next candidate.
  return v && *v ? v : nullptr;
}

struct LogTimes {
  std::uint64_t size;
  std::uint64_t seconds;
  std::uint64_t subsec_nanos;  // kept in the header's reserved field
};

// Splits the nanosecond count into the two header fields: 1500000000 gives second 1 and remainder
// 500000000. A log dated before 1970 has no count, so it is neither loaded nor written.
std::optional<LogTimes> log_times(const file_stat::FileStat& st) {
  if (!st.modified_nanos) return std::nullopt;
  return LogTimes{st.size, static_cast<std::uint64_t>(*st.modified_nanos / 1'000'000'000u),
                  static_cast<std::uint64_t>(*st.modified_nanos % 1'000'000'000u)};
}

// By the path rules a file named just ".tvindex" has no extension, so it is not taken for a
// sidecar.
bool is_sidecar_name(const fs::path& p) { return p.extension() == ".tvindex"; }

// A sidecar's temporary: "<name>.tvindex.<random>.tv-tmp" (or an older
// "<name>.tvindex.tv-tmp"), left behind when a write was cut short.
bool is_temporary_name(const fs::path& p) {
  const std::string name = p.native();
  // The last condition refuses names with nothing before ".tvindex.", in step with
  // is_sidecar_name.
  return name.ends_with(util::atomic_fs::kTempSuffix) && name.find(".tvindex.") != std::string::npos &&
         !name.starts_with(".tvindex.");
}

void put_le(unsigned char* dst, std::uint64_t v, int bytes) {
  // The low byte goes first whatever the host's byte order: 513 in 4 bytes becomes 01 02 00 00,
  // which read_u32_le turns back into 513.
  for (int i = 0; i < bytes; ++i) dst[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A SHA-256 digest has 32 bytes, so a sidecar's name is 64 hex digits and the extension.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return util::hex_lower(digest, len);
}

// Writes all of the buffers (header then entries) to fd.
bool write_all(int fd, const void* a, std::size_t an, const void* b, std::size_t bn) {
  iovec iov[2] = {{const_cast<void*>(a), an}, {const_cast<void*>(b), bn}};
  int first = 0;
  while (first < 2) {
    ssize_t n = ::writev(fd, iov + first, 2 - first);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // writev may stop anywhere, even inside a buffer. With a 48-byte header and 100 bytes of
    // entries, a result of 60 uses up the header, leaves 12, and moves the second buffer on by 12
    // with 88 still to go.
    std::size_t left = static_cast<std::size_t>(n);
    // The comparison includes equality, so a buffer of length 0, as for an index without entries,
    // is passed over and the loop can end.
    while (first < 2 && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      ++first;
    }
    if (first < 2) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

struct Sidecar {
  fs::path path;
  std::uint64_t size;
  file_stat::Nanos mtime;
  bool temporary = false;  // a write's leftover temporary, not a sidecar
};

// The sidecars (and leftover temporaries) of the root whose metadata can be read, in listing order;
// nothing (and no error) when the root does not exist.
std::expected<std::vector<Sidecar>, std::string> list_sidecars(const fs::path& root) {
  std::vector<Sidecar> out;
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) return out;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return std::unexpected(fmt::format("read_dir({}): {}", root.string(), os_error(ec.value())));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    const bool temporary = is_temporary_name(p.filename());
    if (!temporary && !is_sidecar_name(p.filename())) continue;
    struct stat fst;
    // lstat doesn't follow links, so a symbolic link with a sidecar's name is left alone. A file
    // that another process removed since the folder was read drops out here too.
    if (::lstat(p.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
    auto meta = file_stat::from_stat(fst);
    // A time before 1970 becomes 0, which makes the file the first to go in evict_lru and old
    // enough for any sweep.
    out.push_back({p, meta.size, meta.modified_nanos.value_or(0), temporary});
  }
  return out;
}

// Reads the entry block: what the reader holds, then the rest of the block
// straight from the file. A large block is read in a few parts at once on
// the CPU pool, each into its own place, since copying it out of the page
// cache (and the memory it lands in) is most of the cost of opening a
// cached log.
bool read_entries(file_reader::BufferedReader& reader, std::byte* dst, std::uint64_t n) {
  std::uint64_t have = reader.take_buffered(dst, n);
  if (have == n) return true;
  // Asked only after the buffered bytes are taken, so that this file position matches dst + have.
  auto pos = reader.position();
  if (!pos) return false;
  const std::uint64_t rest = n - have, base = *pos;
  const int fd = reader.fd();
  // from and to count from the end of the buffered bytes. pread carries its own offset and leaves
  // the descriptor's alone, which is what lets several parts share one fd.
  auto read_part = [&](std::uint64_t from, std::uint64_t to) {
    while (from < to) {
      ssize_t r = ::pread(fd, dst + have + from, std::min<std::uint64_t>(to - from, 1u << 30),
                          static_cast<off_t>(base + from));
      if (r < 0 && errno == EINTR) continue;
      // End of file is a failure as well: a sidecar cut short while it is read must not leave part
      // of the uninitialized storage unfilled.
      if (r <= 0) return false;
      from += static_cast<std::uint64_t>(r);
    }
    return true;
  };
  constexpr std::uint64_t kPerThread = 16u << 20;
  // Below 32 MiB this gives 0 or 1, and the calling thread reads alone; 40 MiB gives 2 parts, and
  // 64 MiB or more gives 4.
  unsigned parts = static_cast<unsigned>(std::min<std::uint64_t>(4, rest / kPerThread));
  if (parts <= 1) return read_part(0, rest);
  const std::uint64_t step = (rest / parts + 4095) / 4096 * 4096;
  // One char per part, not vector<bool>, whose packed bits could not be set from several threads
  // without a race.
  std::vector<char> ok(parts, 0);
  util::thread_pool::parallel_for(*util::thread_pool::cpu_pool(), parts, [&](std::size_t i) {
    ok[i] = read_part(std::min(rest, i * step), std::min(rest, (i + 1) * step));
  });
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

}  // namespace

std::expected<fs::path, std::string> cache_root() {
  // A value that is blank once trimmed, or not valid UTF-8, is passed over, and the home folder
  // decides.
  if (const char* dir = std::getenv("WOX_TV_CACHE_DIR"); dir && util::is_valid_utf8(dir)) {
    std::string_view t = util::trim(dir);
    if (!t.empty()) return fs::path(std::string(t)) / "tvindex";
  }
  const char* home = env("USERPROFILE");
  if (!home) home = env("HOME");
  if (!home) return std::unexpected(std::string(kNoHome));
  return fs::path(home) / ".brindlewick" / ".tarnvale" / "cache" / "tvindex";
}

std::string sidecar_key(const fs::path& log_path) {
  std::error_code ec;
  // Resolves links and relative parts, so different routes to one log share a sidecar. When that
  // fails, as for a log that doesn't exist, the path is used as given.
  fs::path canon = fs::canonical(log_path, ec);
  std::string text = util::to_valid_utf8(ec ? log_path.native() : canon.native());
  // Composed and decomposed spellings of an accented letter become the same text, and so the same
  // hash. The result is malloc'd, hence std::free once it is copied; on null the text stays as it
  // was.
  utf8proc_uint8_t* nfc = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
  if (nfc) {
    text = reinterpret_cast<const char*>(nfc);
    std::free(nfc);
  }
  return text;
}

std::expected<fs::path, std::string> sidecar_path(const fs::path& log_path) {
  auto root = cache_root();
  if (!root) return std::unexpected(root.error());
  return *root / (sha256_hex(sidecar_key(log_path)) + ".tvindex");
}

std::optional<file_model::line_index::LineIndex> try_load(const fs::path& log_path) {
  auto side = sidecar_path(log_path);
  if (!side) return std::nullopt;
  struct stat sst;
  if (::stat(side->c_str(), &sst) != 0) return std::nullopt;
  auto log = file_stat::stat_path(log_path);
  if (!log) return std::nullopt;
  auto times = log_times(*log);
  if (!times) return std::nullopt;

  int fd = ::open(side->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  file_reader::BufferedReader reader(fd);  // owns fd now
  auto fst = file_stat::stat_fd(fd);
  // Also keeps the subtraction of kHeaderBytes further down from wrapping.
  if (!fst || fst->size < kHeaderBytes) return std::nullopt;

  char magic[8];
  if (!reader.read_exact(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return std::nullopt;
  // These reads must follow the order in which write lays out the fields, since each one moves the
  // reader on.
  auto version = read_u32_le(reader);
  auto size = read_u64_le(reader);
  auto mtime = read_u64_le(reader);
  auto count = read_u64_le(reader);
  auto max_len = read_u32_le(reader);
  auto reserved = read_u64_le(reader);
  if (!version || !size || !mtime || !count || !max_len || !reserved) return std::nullopt;
  if (*version != kVersion || *size != times->size || *mtime != times->seconds) return std::nullopt;
  // Catches a log rewritten at the same size within the same second.
  if (*reserved != times->subsec_nanos) return std::nullopt;
  // Keeps the product on the next line from wrapping to a small number that would pass the size
  // check.
  if (*count > UINT64_MAX / file_model::line_index::LineIndex::kEntryBytes) return std::nullopt;
  std::uint64_t entry_bytes = *count * file_model::line_index::LineIndex::kEntryBytes;
  // Done before the allocation, so a damaged count can't ask for more memory than the sidecar has
  // bytes.
  if (fst->size - kHeaderBytes < entry_bytes) return std::nullopt;

  file_model::packed_storage::PackedStorage storage;
  try {
    // Running out of memory here counts as a missing sidecar, so the caller gets nothing instead
    // of an exception.
    storage.resize_uninitialized(entry_bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (entry_bytes > 0 && !read_entries(reader, storage.data(), entry_bytes)) return std::nullopt;
  return file_model::line_index::LineIndex::from_storage(std::move(storage), *max_len);
}

std::expected<fs::path, std::string> write(const fs::path& log_path, const file_model::line_index::LineIndex& index) {
  const std::uint64_t n = index.size();
  // Bounds n first, because a total that wrapped around could slip under the cap below.
  if (n > (UINT64_MAX - kHeaderBytes) / file_model::line_index::LineIndex::kEntryBytes)
    return std::unexpected(std::string("sidecar size overflow"));
  const std::uint64_t total = kHeaderBytes + n * file_model::line_index::LineIndex::kEntryBytes;
  if (total > kMaxSidecarBytes)
    return std::unexpected(fmt::format("sidecar would be {} bytes; cap is {}", total, kMaxSidecarBytes));

  auto log = file_stat::stat_path(log_path);
  if (!log) return std::unexpected(fmt::format("stat({}): {}", log_path.string(), log.error()));
  auto times = log_times(*log);
  if (!times) return std::unexpected(std::string("mtime: time lies before 1970-01-01"));

  auto side = sidecar_path(log_path);
  if (!side) return std::unexpected(side.error());
  unsigned char header[kHeaderBytes];
  std::memcpy(header, kMagic, 8);
  // Fields follow each other without padding: version at 8, size at 12, seconds at 20, line count
  // at 28, longest line at 36, nanoseconds at 40, ending at 48. put_le writes byte by byte, so the
  // unaligned offsets do no harm.
  put_le(header + 8, kVersion, 4);
  put_le(header + 12, times->size, 8);
  put_le(header + 20, times->seconds, 8);
  put_le(header + 28, n, 8);
  put_le(header + 36, index.max_line_length(), 4);
  put_le(header + 40, times->subsec_nanos, 8);
  auto entries = index.packed_bytes();
  // Each write has a temporary of its own name: concurrent writers of one
  // sidecar never share one.
  const util::atomic_fs::WriteOptions own{.create_folders = true,
                                          .folders = util::atomic_fs::Folders::Resolve,
                                          .at_link = util::atomic_fs::AtLink::Replace,
                                          .mode_rule = util::atomic_fs::ModeRule::New,
                                          .mode = 0644};
  auto done = util::atomic_fs::write_file(
      *side,
      [&](int fd) { return write_all(fd, header, sizeof header, entries.data(), entries.size()) ? 0 : errno; },
      own);
  if (!done) return std::unexpected(std::move(done.error().text));
  // The sidecar is already in place, so a failed trim is only printed and the write still
  // succeeds.
  if (auto ev = evict_lru(max_cache_total_bytes()); !ev)
    fmt::print(stderr, "[index_cache] LRU eviction skipped: {}\n", ev.error());
  return *side;
}

std::uint64_t max_cache_total_bytes() {
  const char* raw = std::getenv("WOX_TV_CACHE_MAX_BYTES");
  if (!raw || !util::is_valid_utf8(raw)) return kDefaultMaxTotalBytes;
  std::string_view t = util::trim(raw);
  // One leading '+' is accepted, so "+1048576" reads as 1048576. "0" is valid too and makes
  // evict_lru remove every sidecar it can.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return kDefaultMaxTotalBytes;
  std::uint64_t v = 0;
  for (char c : t) {
    // One stray character rejects the whole value: "5GB" gives the default, not 5.
    if (c < '0' || c > '9') return kDefaultMaxTotalBytes;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying. With v at 1844674407370955161 a further 5 just reaches UINT64_MAX,
    // while a 6 would overflow and gives the default.
    if (v > (UINT64_MAX - d) / 10) return kDefaultMaxTotalBytes;
    v = v * 10 + d;
  }
  return v;
}

namespace {

// The cache folder and the sidecars in it.
struct CacheListing {
  fs::path root;
  std::vector<Sidecar> files;
};

// The root travels with the listing, so index_cache_stats reports the very folder that was listed.
std::expected<CacheListing, std::string> list_cache() {
  auto root = cache_root();
  if (!root) return std::unexpected(root.error());
  auto files = list_sidecars(*root);
  if (!files) return std::unexpected(files.error());
  return CacheListing{std::move(*root), std::move(*files)};
}

}  // namespace

std::expected<std::uint64_t, std::string> evict_lru(std::uint64_t limit) {
  auto cache = list_cache();
  if (!cache) return std::unexpected(cache.error());
  auto& files = cache->files;
  // Temporaries may belong to a write still going on; the sweep at start
  // removes the stale ones.
  std::erase_if(files, [](const Sidecar& f) { return f.temporary; });
  std::uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  if (total <= limit) return 0;
  std::uint64_t excess = total - limit;
  // The order is by modification time, so what counts is when a sidecar was last written, not when
  // it was last loaded. Equal times keep their listing order.
  std::stable_sort(files.begin(), files.end(),
                   [](const Sidecar& a, const Sidecar& b) { return a.mtime < b.mtime; });
  std::uint64_t removed = 0;
  for (const auto& f : files) {
    if (excess == 0) break;
    // A file that can't be removed leaves the excess as it is, so the next oldest goes in its
    // place.
    if (::unlink(f.path.c_str()) != 0) continue;
    ++removed;
    // With sizes 60, 50 and 30 from oldest to newest and a limit of 100, the excess is 40;
    // removing the 60 covers it, and the loop stops. The comparison keeps the unsigned subtraction
    // from wrapping.
    excess = f.size >= excess ? 0 : excess - f.size;
  }
  return removed;
}

std::expected<CacheStats, std::string> index_cache_stats() {
  auto cache = list_cache();
  if (!cache) return std::unexpected(cache.error());
  // Temporaries are counted below but not by evict_lru, so the total shown can exceed the cap
  // right after a trim.
  CacheStats s{util::to_valid_utf8(cache->root.native()), 0, 0, max_cache_total_bytes()};
  for (const auto& f : cache->files) {
    ++s.file_count;
    s.total_bytes += f.size;
  }
  return s;
}

std::expected<std::uint64_t, std::string> sweep_stale_temporaries(std::chrono::seconds older_than) {
  auto cache = list_cache();
  if (!cache) return std::unexpected(cache.error());
  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const auto age_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(older_than).count();
  // Nanos is unsigned, so an age reaching back past 1970 is given limit 0 instead of a negative
  // difference turned huge.
  const file_stat::Nanos limit = now_ns > age_ns ? static_cast<file_stat::Nanos>(now_ns - age_ns) : 0;
  std::uint64_t removed = 0;
  for (const auto& f : cache->files)
    if (f.temporary && f.mtime <= limit && ::unlink(f.path.c_str()) == 0) ++removed;
  return removed;
}

std::expected<std::uint64_t, std::string> clear_index_cache() {
  auto cache = list_cache();
  if (!cache) return std::unexpected(cache.error());
  std::uint64_t removed = 0;
  // Goes on past files that can't be removed; they are missing from the count but are no error.
  for (const auto& f : cache->files)
    if (::unlink(f.path.c_str()) == 0) ++removed;
  return removed;
}

}  // namespace file_model::index_cache
