// File-system metadata of a log as the file buffers and the index cache
// compare it: size and modification time in nanoseconds since 1970.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace file_model::file_stat {

using Nanos = unsigned __int128;

struct FileStat {
  std::uint64_t size = 0;
  // Nanoseconds since 1970-01-01 UTC; absent for a time before that.
  std::optional<Nanos> modified_nanos;
  bool is_regular = false;
  bool operator==(const FileStat&) const = default;
};

FileStat from_stat(const struct stat& st);
// stat() of the path (links followed); the error is the system's text.
std::expected<FileStat, std::string> stat_path(const std::filesystem::path& path);
std::expected<FileStat, std::string> stat_fd(int fd);

}  // namespace file_model::file_stat
