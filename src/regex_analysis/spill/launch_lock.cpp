#include "regex_analysis/spill/launch_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <utility>

#include <fmt/format.h>

#include "regex_analysis/spill/launch_prefix.hpp"
#include "util/os_error.hpp"

namespace regex_analysis::spill {

using util::os_error;

namespace {

// Opens and locks the file, retrying when a sweep removed it between our
// open and our lock (the descriptor would then lock a name-less file).
std::expected<util::UniqueFd, int> lock_file(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    util::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return std::unexpected(errno);
    int rc;
    do rc = ::flock(fd.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::unexpected(errno);
    struct stat by_fd {}, by_name {};
    if (::fstat(fd.get(), &by_fd) == 0 && ::stat(path.c_str(), &by_name) == 0 &&
        by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino)
      return fd;
  }
  return std::unexpected(EAGAIN);
}

}  // namespace

std::string lock_file_name(std::string_view launch_key) {
  return fmt::format("tv_{}.lock", launch_key);
}

LaunchLocks::LaunchLocks() : owner_(::getpid()) {}

LaunchLocks::~LaunchLocks() {
  // A forked child's copy closes its descriptors only: the locks and the
  // files stay the parent's.
  if (::getpid() != owner_) return;
  for (const auto& h : held_) ::unlink(h.path.c_str());
}

void LaunchLocks::hold(const std::filesystem::path& folder) {
  struct stat st {};
  const auto dir = folder.empty() ? std::filesystem::path(".") : folder;
  if (::stat(dir.c_str(), &st) != 0) return;  // the write reports the folder
  std::lock_guard guard(mutex_);
  if (!done_.insert({st.st_dev, st.st_ino}).second) return;
  const auto path = (dir / lock_file_name(own_launch_key())).string();
  auto fd = lock_file(path);
  if (!fd) {
    std::fprintf(stderr, "%s\n",
                 fmt::format("[spill] cannot hold launch lock {}: {}", path, os_error(fd.error()))
                     .c_str());
    return;
  }
  // The descriptor stays open: the lock lasts as long as the table.
  held_.push_back({path, std::move(*fd)});
}

LockProbe probe_launch_lock(const std::filesystem::path& path, util::UniqueFd& fd_out) {
  fd_out.reset();
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? LockProbe::Absent : LockProbe::Held;
  int rc;
  do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return LockProbe::Held;
  fd_out = std::move(fd);
  return LockProbe::Free;
}

}  // namespace regex_analysis::spill
