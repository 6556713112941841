/*
 * Replaces files by way of a temporary that is renamed over the target. write_file is the centre:
 * it opens the folder, looks at what is there, calls create_temp, lets the fill write and hands
 * over to commit; the overload taking bytes and write_atomic both lead to it. A TempFile's name_
 * doubles as its claim on the file: while it is set, destruction unlinks the temporary, so an
 * early return needs no clean-up of its own.
 */
#include "util/atomic_fs.hpp"
#include "util/fd_io.hpp"
#include "util/link_free_walk.hpp"
#include "util/os_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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
  // Made once per process, on first use; two draws of 32 bits fill the upper and lower halves, and
  // the clock is mixed in.
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::atomic<std::uint64_t> counter{0};
  // The process id is read on each call, so a forked child that inherits seed and counter still
  // gets other tokens. The odd multiplier keeps different counts apart.
  std::uint64_t x = seed + 0x9e3779b97f4a7c15ull * (counter.fetch_add(1) + 1) + static_cast<std::uint64_t>(::getpid());
  // splitmix64 finaliser, so consecutive names share no visible pattern
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
}  // namespace

// The members start out empty, so the discard in the assignment has nothing to remove.
TempFile::TempFile(TempFile&& other) noexcept { *this = std::move(other); }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The temporary held so far is removed before the other one is taken over.
    discard();
    fd_ = std::move(other.fd_);
    dir_ = std::move(other.dir_);
    // A moved-from string has unspecified content; exchanging leaves the source's name empty, so
    // its destructor does not unlink the file that now belongs here.
    name_ = std::exchange(other.name_, {});
    target_ = std::exchange(other.target_, {});
    path_ = std::exchange(other.path_, {});
    shown_ = std::exchange(other.shown_, {});
  }
  return *this;
}

// Does nothing to the folder after a commit or a move, as name_ is empty then. The folder's
// descriptor is closed last because the unlink works through it.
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
    // Token 0x2f for target "a.json" gives "a.json.000000000000002f.tv-tmp"; the width is fixed at
    // 16 hex digits.
    const std::string suffix = fmt::format(".{:016x}{}", next_token(), kTempSuffix);
    std::string name = std::string(target.name) + suffix;
    // O_EXCL with O_CREAT never follows a link at the name and never opens
    // a file that already exists; O_NOFOLLOW says the same once more.
    int fd = calls.openat(target.dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      t.fd_.reset(fd);
      // The temporary keeps its own duplicate of the folder's descriptor, so it does not depend on
      // how long the caller's stays open.
      t.dir_.reset(::fcntl(target.dir, F_DUPFD_CLOEXEC, 0));
      t.name_ = std::move(name);
      t.target_ = std::string(target.name);
      t.path_ = shown + suffix;
      t.shown_ = shown;
      if (!t.dir_) {
        // Saved at once, since the unlink below may overwrite errno.
        const int e = errno;
        ::unlinkat(target.dir, t.name_.c_str(), 0);
        t.name_.clear();
        if (err) *err = e;
        return std::unexpected(fmt::format("create({}): {}", t.path_, os_error(e)));
      }
      return t;
    }
    const int e = errno;
    // Only a name already taken is worth another token. Attempts are numbered from 0 and the one
    // numbered 16 is the last, so at most 17 names are tried.
    if (e != EEXIST || attempt >= 16) {
      if (err) *err = e;
      return std::unexpected(fmt::format("create({}): {}", shown + suffix, os_error(e)));
    }
  }
}

// The order matters: content is synced and the descriptor closed before the rename, so the
// target's name never points at data that failed to reach the disk. A failure leaves name_ set,
// and the temporary goes when `temp` is destroyed.
std::expected<void, std::string> commit(TempFile& temp, const SystemCalls& calls) {
  const std::string& tmp = temp.path_;
  // Cleared so that a stale value is not reported if an injected call fails without setting errno;
  // EIO stands in then, and EACCES for the rename.
  errno = 0;
  if (calls.fsync(temp.fd_.get()) != 0)
    return std::unexpected(fmt::format("fsync({}): {}", tmp, os_error(errno ? errno : EIO)));
  // Some file systems report a failed write only on close, so its result counts too.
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
  // The result of the folder's sync does not change the answer: the new content is already in
  // place.
  temp.dir_.reset();
  return {};
}

namespace {

WriteError failed(std::string text, std::string reason, Step step) {
  return WriteError{std::move(text), std::move(reason), step};
}

// The target's folder opened with no link followed, and its name there.
std::expected<UniqueFd, WriteError> open_target_folder(const std::string& shown, const WriteOptions& options,
                                                      std::string& name) {
  std::string path = shown;
  if (options.folders == Folders::Resolve) {
    std::error_code ec;
    // Normalising works on the text alone: "/a/b/../c" becomes "/a/c" before any link is looked
    // at. If no absolute path can be formed, the path is used as given.
    auto absolute = std::filesystem::absolute(shown, ec).lexically_normal();
    if (!ec) path = link_free::resolve_folders(absolute.string());
  }
  auto dir = link_free::open_parent(path, name, options.create_folders);
  if (dir) {
    // Readable, so that the rename can be synced; the same folder as before.
    if (int readable = ::openat(dir->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); readable >= 0)
      dir->reset(readable);
    return std::move(*dir);
  }
  // For a bare file name the parent is empty, and the message about opening it shows "." instead.
  const std::string folder = std::filesystem::path(shown).parent_path().string();
  const std::string why = os_error(dir.error());
  const std::string text = options.create_folders ? fmt::format("create_dir_all({}): {}", folder, why)
                                                  : fmt::format("open({}): {}", folder.empty() ? "." : folder, why);
  return std::unexpected(failed(text, why, Step::Folder));
}

}  // namespace

std::expected<void, WriteError> write_file(const std::filesystem::path& target, const Fill& fill,
                                           const WriteOptions& options, const SystemCalls& calls) {
  const std::string shown = target.string();
  std::string name;
  auto dir = open_target_folder(shown, options, name);
  if (!dir) return std::unexpected(dir.error());

  // What is there now decides the new file's bits, or refuses the write.
  unsigned mode = options.mode;
  // Set only when an existing regular file's bits are to be kept, not for every file found.
  bool exists = false;
  struct stat st{};
  // Looks at the name itself, so a link is seen as a link and not as the file it points at.
  if (::fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (options.at_link == AtLink::Refuse) {
        std::string why = fmt::format("{} is a symbolic link", shown);
        return std::unexpected(failed(why, why, Step::Target));
      }
    } else if (!S_ISREG(st.st_mode)) {
      std::string why = fmt::format("{} is not a regular file", shown);
      return std::unexpected(failed(why, why, Step::Target));
    } else if (options.mode_rule == ModeRule::KeepExisting) {
      // Drops the file type and keeps the permission and special bits: 0100644 becomes 0644.
      mode = st.st_mode & 07777;
      exists = true;
    }
  } else if (errno != ENOENT) {
    // ENOENT merely means a new file; any other error stops the write before a temporary exists.
    const std::string why = os_error(errno);
    return std::unexpected(failed(fmt::format("stat({}): {}", shown, why), why, Step::Target));
  }

  int create_err = 0;
  auto temp = create_temp(Place{dir->get(), name, shown}, mode, &create_err, calls);
  if (!temp) return std::unexpected(failed(temp.error(), os_error(create_err), Step::Temporary));
  // The umask has no say over bits the file had, nor over exact ones.
  if (exists || options.mode_rule == ModeRule::Exact) ::fchmod(temp->fd(), mode);
  // The fill must leave the descriptor open, because commit still syncs and closes it.
  if (int err = fill(temp->fd())) {
    const std::string why = os_error(err);
    return std::unexpected(failed(fmt::format("write({}): {}", temp->path(), why), why, Step::Fill));
  }
  // A link planted at the name since the check is replaced by the rename,
  // never written through.
  if (auto done = commit(*temp, calls); !done) return std::unexpected(failed(done.error(), done.error(), Step::Commit));
  return {};
}

std::expected<void, WriteError> write_file(const std::filesystem::path& target, std::string_view bytes,
                                           const WriteOptions& options, const SystemCalls& calls) {
  // The fill runs before write_file returns, so capturing the view by reference is enough.
  return write_file(target, [&](int fd) { return calls.write_all(fd, bytes); }, options, calls);
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                              const SystemCalls& calls) {
  // With ModeRule::New an existing file's bits are not carried over: a 0600 file comes out as 0644
  // under umask 022.
  const WriteOptions own{.create_folders = true,
                         .folders = Folders::Resolve,
                         .at_link = AtLink::Replace,
                         .mode_rule = ModeRule::New,
                         .mode = 0644};
  auto done = write_file(target, bytes, own, calls);
  if (!done) return std::unexpected(std::move(done.error().text));
  return {};
}

}  // namespace util::atomic_fs
