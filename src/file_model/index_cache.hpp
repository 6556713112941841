// The line-index sidecar cache: one ".tvindex" file per log (named by the
// SHA-256 of its canonical path) holding a 48-byte header and the packed
// index, in a per-user folder trimmed to a total size cap after each write.
// Best-effort throughout: a missing or stale sidecar only costs a rescan.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "file_model/file_reader.hpp"
#include "file_model/line_index.hpp"

namespace file_model::index_cache {

inline constexpr char kMagic[8] = {'T', 'V', 'I', 'N', 'D', 'E', 'X', '\0'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint64_t kHeaderBytes = 48;
inline constexpr std::uint64_t kMaxSidecarBytes = 524'288'000;
inline constexpr std::uint64_t kDefaultMaxTotalBytes = 5'368'709'120;
inline constexpr const char* kNoHome = "could not determine user home directory";

struct CacheStats {
  std::string dir;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t max_total_bytes = 0;
};
// {"dir", "fileCount", "totalBytes", "maxTotalBytes"}
nlohmann::ordered_json to_json(const CacheStats& s);

// Little-endian readers of the sidecar header (a short read is a failure).
std::expected<std::uint32_t, std::string> read_u32_le(file_reader::BufferedReader& r);
std::expected<std::uint64_t, std::string> read_u64_le(file_reader::BufferedReader& r);

// WOX_TV_CACHE_DIR/tvindex, else HOME/.brindlewick/.tarnvale/cache/tvindex.
std::expected<std::filesystem::path, std::string> cache_root();
// The text whose SHA-256 names the sidecar: canonical path, lossy UTF-8, NFC.
std::string sidecar_key(const std::filesystem::path& log_path);
std::expected<std::filesystem::path, std::string> sidecar_path(const std::filesystem::path& log_path);

// The log's index from a valid sidecar, or nothing. The sidecar must match
// the log's size, modification second and (in the reserved field) the
// nanoseconds within that second.
std::optional<file_model::line_index::LineIndex> try_load(const std::filesystem::path& log_path);

// Writes the sidecar (temporary file, sync, rename), then trims the folder.
// Answers the sidecar path.
std::expected<std::filesystem::path, std::string> write(const std::filesystem::path& log_path,
                                                        const file_model::line_index::LineIndex& index);

// WOX_TV_CACHE_MAX_BYTES, else 5 GiB.
std::uint64_t max_cache_total_bytes();
// Removes the oldest sidecars until the folder fits `limit`; answers how many.
std::expected<std::uint64_t, std::string> evict_lru(std::uint64_t limit);
// Sidecars and the temporaries of writes cut short both count.
std::expected<CacheStats, std::string> index_cache_stats();
// Removes the temporaries of the folder last modified at least `older_than`
// ago (writes cut short by the end of a process); answers how many.
std::expected<std::uint64_t, std::string> sweep_stale_temporaries(std::chrono::seconds older_than);
// Removes the sidecars and the temporaries; answers how many.
std::expected<std::uint64_t, std::string> clear_index_cache();

}  // namespace file_model::index_cache
