#include "util/remove_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/link_free_walk.hpp"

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
  auto sub = link_free::open_folder_at(dir, name);
  if (!sub) return sub.error() == ENOTDIR ? err : sub.error();
  auto names = link_free::list_names(sub->get());
  if (!names) return names.error();
  int first = 0;
  for (const auto& n : *names) {
    int e = remove_in(sub->get(), n, depth + 1);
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
  std::string name;
  auto dir = link_free::open_parent(path, name);
  if (!dir) return dir.error() == EISDIR ? EINVAL : dir.error();
  return remove_tree_at(dir->get(), name);
}

}  // namespace util
