/*
 * Opens folders one component at a time, each relative to the descriptor of the one before, so
 * that a symbolic link at any step is refused instead of followed. The open functions check the
 * path, pick a start and hand over to walk, which calls step for each name; failures come back as
 * errno values. The two resolve functions at the end work on path strings instead and do follow
 * links.
 */
#include "util/link_free_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace util::link_free {

namespace {

constexpr int kFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One step down from `dir` into the folder `name`, made first when missing
// and asked for.
std::expected<UniqueFd, int> step(int dir, const std::string& name, bool create) {
  if (name == "..") return std::unexpected(EINVAL);
  int next = ::openat(dir, name.c_str(), kFolder);
  int err = errno;
  // EEXIST means that something took the name since the first open. The second open uses the same
  // flags, so it accepts a folder there but still no link.
  if (next < 0 && err == ENOENT && create) {
    // mkdirat never follows a link at the name: one planted there fails it.
    if (::mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST) next = ::openat(dir, name.c_str(), kFolder);
    err = errno;
  }
  if (next < 0 && err == ENOTDIR) {
    // A link is refused as a link, a plain file as "not a folder".
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
  }
  if (next < 0) return std::unexpected(err);
  return UniqueFd(next);
}

// Walks the components of `path` from `start` up to (not including) the
// byte `end`.
std::expected<UniqueFd, int> walk(UniqueFd start, std::string_view path, std::size_t end, bool create) {
  // Empty and `.` components are skipped, so `a//./b` takes two steps. With nothing to step into,
  // the start itself is returned.
  UniqueFd dir = std::move(start);
  std::size_t i = 0;
  while (i < end) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos || j > end) j = end;
    std::string component(path.substr(i, j - i));
    i = j + 1;
    if (component.empty() || component == ".") continue;
    auto next = step(dir.get(), component, create);
    if (!next) return next;
    dir = std::move(*next);
  }
  return dir;
}

std::expected<UniqueFd, int> start_of(std::string_view path) {
  UniqueFd dir(::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::unexpected(errno);
  return dir;
}

}  // namespace

std::expected<UniqueFd, int> open_folder(std::string_view path, bool create) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  auto start = start_of(path);
  if (!start) return start;
  return walk(std::move(*start), path, path.size(), create);
}

// A leading slash would be skipped as an empty component and the path read as relative, so it is
// refused. Walking from a duplicate leaves the caller's `dir` open; an empty path returns that
// duplicate.
std::expected<UniqueFd, int> open_folder_at(int dir, std::string_view relative, bool create) {
  if (relative.starts_with('/') || relative.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  UniqueFd start(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!start) return std::unexpected(errno);
  return walk(std::move(start), relative, relative.size(), create);
}

// For `/x/y/f` the walk ends at byte 4, giving folder `/x/y` and name `f`, which is not opened or
// checked.
std::expected<UniqueFd, int> open_parent(std::string_view path, std::string& name, bool create) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  const std::size_t slash = path.rfind('/');
  name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return std::unexpected(EISDIR);
  auto start = start_of(path);
  if (!start) return start;
  return walk(std::move(*start), path, slash == std::string_view::npos ? 0 : slash, create);
}

std::expected<std::vector<std::string>, int> list_names(int dir) {
  // An O_PATH descriptor cannot be read, so the folder is opened again through `.`.
  int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::unexpected(errno);
  DIR* d = ::fdopendir(listing);
  if (!d) {
    int e = errno;
    ::close(listing);
    return std::unexpected(e);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int err = errno;
  ::closedir(d);
  if (err) return std::unexpected(err);
  return names;
}

// Cuts components off the end until realpath succeeds, then puts them back as text. If only `/a`
// exists and links to `/srv`, `/a/b/c` gives `/srv/b/c`. When even `/` fails, the input is
// returned.
std::string resolve_existing(const std::string& normalized_absolute) {
  std::string head = normalized_absolute;
  std::string tail;
  while (true) {
    char buf[PATH_MAX];
    if (::realpath(head.c_str(), buf)) {
      std::string r = buf;
      if (tail.empty()) return r;
      return (r == "/" ? std::string() : r) + tail;
    }
    if (head == "/" || head.empty()) return normalized_absolute;
    auto pos = head.rfind('/');
    tail = head.substr(pos) + tail;
    head = pos == 0 ? std::string("/") : head.substr(0, pos);
  }
}

// The last component keeps its name even if it is a link.
std::string resolve_folders(const std::string& normalized_absolute) {
  const std::size_t slash = normalized_absolute.rfind('/');
  if (slash == std::string::npos || slash + 1 == normalized_absolute.size()) return normalized_absolute;
  const std::string folder = slash == 0 ? std::string("/") : normalized_absolute.substr(0, slash);
  std::string r = resolve_existing(folder);
  if (r == "/") r.clear();
  return r + normalized_absolute.substr(slash);
}

}  // namespace util::link_free
