/*
 * Turns stat results into FileStat values; both lookups go through from_stat, so a path and a
 * descriptor give comparable results.
 */
#include "file_model/file_stat.hpp"
#include "util/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace file_model::file_stat {

using util::os_error;

FileStat from_stat(const struct stat& st) {
  FileStat s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.is_regular = S_ISREG(st.st_mode);
  // Negative seconds leave the time absent, since the unsigned cast would make them huge. 2 s and
  // 5 ns give 2000000005.
  if (st.st_mtim.tv_sec >= 0)
    s.modified_nanos = static_cast<Nanos>(st.st_mtim.tv_sec) * 1'000'000'000u +
                       static_cast<Nanos>(st.st_mtim.tv_nsec);
  return s;
}

std::expected<FileStat, std::string> stat_path(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  return from_stat(st);
}

std::expected<FileStat, std::string> stat_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
  return from_stat(st);
}

}  // namespace file_model::file_stat
