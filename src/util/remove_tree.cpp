#include "util/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "util/unique_fd.hpp"

namespace util {

namespace {

// Bounds the depth so that a tree made to be deep cannot exhaust the stack
// or the descriptors.
constexpr int kMaxDepth = 256;

int remove_in(int dir, const std::string& name, int depth) {
  if (::unlinkat(dir, name.c_str(), 0) == 0) return 0;
  int err = errno;
  if (err != EISDIR && err != EPERM) return err;
  // A folder: opened with no link followed, emptied by name, then removed.
  if (depth >= kMaxDepth) return ELOOP;
  UniqueFd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!sub) return errno == ENOTDIR ? err : errno;
  std::vector<std::string> names;
  {
    int listing = ::fcntl(sub.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return errno;
    DIR* d = ::fdopendir(listing);
    if (!d) {
      int e = errno;
      ::close(listing);
      return e;
    }
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
  }
  int first = 0;
  for (const auto& n : names) {
    int e = remove_in(sub.get(), n, depth + 1);
    if (e && e != ENOENT && !first) first = e;
  }
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && !first) first = errno;
  return first;
}

}  // namespace

int remove_tree_at(int dir, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return EINVAL;
  return remove_in(dir, std::string(name), 0);
}

int remove_tree(const std::string& path) {
  if (path.empty() || path.front() != '/') return EINVAL;
  UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  std::size_t i = 1;
  while (true) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) return remove_tree_at(dir.get(), path.substr(i));
    std::string component = path.substr(i, j - i);
    i = j + 1;
    if (component.empty() || component == ".") continue;
    dir.reset(::openat(dir.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return errno;
  }
}

}  // namespace util
