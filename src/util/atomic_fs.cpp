#include "util/atomic_fs.hpp"
#include "util/atomic_fs_testing.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

namespace util::atomic_fs {

namespace {
std::mutex g_fail_mutex;
std::string g_fail_step;

bool should_fail(std::string_view step) {
  std::lock_guard lock(g_fail_mutex);
  if (g_fail_step != step) return false;
  g_fail_step.clear();
  return true;
}

// The operating system's message in the usual form: "text (os error N)".
using util::os_error;
using util::UniqueFd;

// Overlapping writes of one target share the temporary name; a lock per
// process keeps them from interleaving.
std::mutex g_write_mutex;
}  // namespace

void fail_next_step_for_test(std::string_view step) {
  std::lock_guard lock(g_fail_mutex);
  g_fail_step = std::string(step);
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes) {
  std::lock_guard serial(g_write_mutex);
  auto parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("create_dir_all({}): {}", parent.string(), os_error(ec.value())));
  }
  std::string tmp = target.string() + ".tv-tmp";
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(fmt::format("create({}): {}", tmp, os_error(errno)));

  std::size_t done = 0;
  while (done < bytes.size()) {
    if (should_fail("write")) return std::unexpected(fmt::format("write({}): {}", tmp, os_error(EIO)));
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("write({}): {}", tmp, os_error(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
  if (bytes.empty() && should_fail("write"))
    return std::unexpected(fmt::format("write({}): {}", tmp, os_error(EIO)));
  if (should_fail("fsync") || ::fsync(fd.get()) != 0)
    return std::unexpected(fmt::format("fsync({}): {}", tmp, os_error(errno ? errno : EIO)));
  fd.reset();
  errno = 0;
  if (should_fail("rename") || ::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno ? errno : EACCES;
    return std::unexpected(
        fmt::format("rename({} -> {}): {}", tmp, target.string(), os_error(err)));
  }
  // Make the rename itself durable.
  std::string dir = parent.empty() ? std::string(".") : parent.string();
  if (UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd) ::fsync(dfd.get());
  return {};
}

}  // namespace util::atomic_fs
