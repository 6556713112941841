/*
 * Creates or reuses one folder per effective user id and returns its path only after checks on an
 * open descriptor. The order is make, open without following a link, check the owner, then tighten
 * the mode. As the later steps use the descriptor and not the name, they all speak of the same
 * folder.
 */
#include "util/private_temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace util::private_temp {

namespace fs = std::filesystem;

fs::path system_temp_dir() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  if (ec || p.empty()) return "/tmp";
  return p;
}

fs::path private_temp_path() { return system_temp_dir() / fmt::format("sablemoor-{}", ::geteuid()); }

std::expected<fs::path, std::string> private_temp_dir() {
  fs::path dir = private_temp_path();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("create {}: {}", dir.string(), os_error(errno)));
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Saved at once, since building the message may change errno.
    int err = errno;
    if (err == ELOOP || err == ENOTDIR)
      return std::unexpected(fmt::format("temporary folder {} is a symbolic link or not a folder", dir.string()));
    return std::unexpected(fmt::format("open {}: {}", dir.string(), os_error(err)));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(fmt::format("stat {}: {}", dir.string(), os_error(errno)));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("temporary folder {} belongs to another user", dir.string()));
  // A folder found with mode 0755 is set to 0700.
  if ((st.st_mode & 0777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
    return std::unexpected(fmt::format("chmod {}: {}", dir.string(), os_error(errno)));
  return dir;
}

}  // namespace util::private_temp
