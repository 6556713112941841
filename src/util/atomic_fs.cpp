#include "util/atomic_fs.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace util::atomic_fs {

namespace {
using util::os_error;

// 64 bits that differ between processes, threads and calls: a seed from the
// system's random source mixed with a per-process counter.
std::uint64_t next_token() {
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = seed + 0x9e3779b97f4a7c15ull * (counter.fetch_add(1) + 1) + static_cast<std::uint64_t>(::getpid());
  // splitmix64 finaliser, so consecutive names share no visible pattern
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
}  // namespace

TempFile::TempFile(TempFile&& other) noexcept { *this = std::move(other); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::move(other.fd_);
    dir_ = std::move(other.dir_);
    name_ = std::exchange(other.name_, {});
    target_ = std::exchange(other.target_, {});
    path_ = std::exchange(other.path_, {});
    shown_ = std::exchange(other.shown_, {});
  }
  return *this;
}

void TempFile::discard() {
  fd_.reset();
  if (dir_ && !name_.empty()) ::unlinkat(dir_.get(), name_.c_str(), 0);
  name_.clear();
  dir_.reset();
}

std::expected<TempFile, std::string> create_temp(const Place& target, unsigned mode, int* err,
                                                 const SystemCalls& calls) {
  TempFile t;
  const std::string shown(target.shown);
  for (int attempt = 0;; ++attempt) {
    const std::string suffix = fmt::format(".{:016x}{}", next_token(), kTempSuffix);
    std::string name = std::string(target.name) + suffix;
    // O_EXCL with O_CREAT never follows a link at the name and never opens
    // a file that already exists; O_NOFOLLOW says the same once more.
    int fd = calls.openat(target.dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      t.fd_.reset(fd);
      t.dir_.reset(::fcntl(target.dir, F_DUPFD_CLOEXEC, 0));
      t.name_ = std::move(name);
      t.target_ = std::string(target.name);
      t.path_ = shown + suffix;
      t.shown_ = shown;
      if (!t.dir_) {
        const int e = errno;
        ::unlinkat(target.dir, t.name_.c_str(), 0);
        t.name_.clear();
        if (err) *err = e;
        return std::unexpected(fmt::format("create({}): {}", t.path_, os_error(e)));
      }
      return t;
    }
    const int e = errno;
    if (e != EEXIST || attempt >= 16) {
      if (err) *err = e;
      return std::unexpected(fmt::format("create({}): {}", shown + suffix, os_error(e)));
    }
  }
}

namespace {
// The folder of a target named by its path, or the errno.
int open_parent(const std::filesystem::path& target) {
  auto parent = target.parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}
}  // namespace

std::expected<TempFile, std::string> create_temp(const std::filesystem::path& target, unsigned mode, int* err) {
  const std::string shown = target.string();
  int dir = open_parent(target);
  if (dir < 0) {
    if (err) *err = -dir;
    return std::unexpected(fmt::format("create({}.*{}): {}", shown, kTempSuffix, os_error(-dir)));
  }
  UniqueFd dfd(dir);
  return create_temp(Place{dfd.get(), target.filename().string(), shown}, mode, err);
}

std::expected<void, std::string> commit(TempFile& temp, const SystemCalls& calls) {
  const std::string& tmp = temp.path_;
  errno = 0;
  if (calls.fsync(temp.fd_.get()) != 0)
    return std::unexpected(fmt::format("fsync({}): {}", tmp, os_error(errno ? errno : EIO)));
  if (int err = temp.fd_.close()) return std::unexpected(fmt::format("close({}): {}", tmp, os_error(err)));
  errno = 0;
  const int dir = temp.dir_.get();
  if (calls.renameat(dir, temp.name_.c_str(), dir, temp.target_.c_str()) != 0) {
    int err = errno ? errno : EACCES;
    return std::unexpected(fmt::format("rename({} -> {}): {}", tmp, temp.shown_, os_error(err)));
  }
  temp.name_.clear();  // it is the target now
  // Make the rename itself durable.
  ::fsync(dir);
  temp.dir_.reset();
  return {};
}

std::expected<void, std::string> write_atomic_at(const Place& target, std::string_view bytes,
                                                 const SystemCalls& calls, unsigned mode) {
  auto temp = create_temp(target, mode, nullptr, calls);
  if (!temp) return std::unexpected(temp.error());
  int err = calls.write_all(temp->fd(), bytes);
  if (err) return std::unexpected(fmt::format("write({}): {}", temp->path(), os_error(err)));
  return commit(*temp, calls);
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes, const SystemCalls& calls) {
  auto parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("create_dir_all({}): {}", parent.string(), os_error(ec.value())));
  }
  const std::string shown = target.string();
  int dir = open_parent(target);
  if (dir < 0) return std::unexpected(fmt::format("create({}.*{}): {}", shown, kTempSuffix, os_error(-dir)));
  UniqueFd dfd(dir);
  return write_atomic_at(Place{dfd.get(), target.filename().string(), shown}, bytes, calls);
}

}  // namespace util::atomic_fs
