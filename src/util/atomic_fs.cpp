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

TempFile::TempFile(TempFile&& other) noexcept : fd_(std::move(other.fd_)), path_(std::move(other.path_)) {
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempFile::discard() {
  fd_.reset();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

std::expected<TempFile, std::string> create_temp(const std::filesystem::path& target, unsigned mode, int* err,
                                                 const SystemCalls& calls) {
  TempFile t;
  for (int attempt = 0;; ++attempt) {
    std::string tmp = fmt::format("{}.{:016x}{}", target.string(), next_token(), kTempSuffix);
    // O_EXCL with O_CREAT never follows a link at the name and never opens
    // a file that already exists; O_NOFOLLOW says the same once more.
    int fd = calls.open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      t.fd_.reset(fd);
      t.path_ = std::move(tmp);
      return t;
    }
    const int e = errno;
    if (e != EEXIST || attempt >= 16) {
      if (err) *err = e;
      return std::unexpected(fmt::format("create({}): {}", tmp, os_error(e)));
    }
  }
}

std::expected<void, std::string> commit(TempFile& temp, const std::filesystem::path& target,
                                        const SystemCalls& calls) {
  const std::string& tmp = temp.path_;
  errno = 0;
  if (calls.fsync(temp.fd_.get()) != 0)
    return std::unexpected(fmt::format("fsync({}): {}", tmp, os_error(errno ? errno : EIO)));
  if (int err = temp.fd_.close()) return std::unexpected(fmt::format("close({}): {}", tmp, os_error(err)));
  errno = 0;
  if (calls.rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno ? errno : EACCES;
    return std::unexpected(fmt::format("rename({} -> {}): {}", tmp, target.string(), os_error(err)));
  }
  temp.path_.clear();  // it is the target now
  // Make the rename itself durable.
  auto parent = target.parent_path();
  std::string dir = parent.empty() ? std::string(".") : parent.string();
  if (UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd) ::fsync(dfd.get());
  return {};
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes, const SystemCalls& calls) {
  auto parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("create_dir_all({}): {}", parent.string(), os_error(ec.value())));
  }
  auto temp = create_temp(target, 0644, nullptr, calls);
  if (!temp) return std::unexpected(temp.error());
  int err = calls.write_all(temp->fd(), bytes);
  if (err) return std::unexpected(fmt::format("write({}): {}", temp->path(), os_error(err)));
  return commit(*temp, target, calls);
}

}  // namespace util::atomic_fs
