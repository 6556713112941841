// The per-launch lock file "tv_{launch key}.lock" that a process holds
// (flock, exclusive) in every folder it spills into, for as long as it runs,
// so that another launch's sweep can tell a live launch from a dead one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

// "tv_{key}.lock"
std::string lock_file_name(std::string_view launch_key);

// The launch's lock table: the folders where it holds its lock, or gave up,
// and the lock files it holds. The shared state keeps the one of a launch
// and every spill write is handed it. Its end removes the lock files it
// holds (the launch is over, and its spill files are judged by age from then
// on) and lets the locks go; a child forked without exec that ends its copy
// leaves them to the parent. The lock file's name is the launch's, so a
// second table of the same process holding a folder this one holds would
// wait on this one's lock: a launch keeps one table.
class LaunchLocks {
 public:
  LaunchLocks();
  ~LaunchLocks();
  LaunchLocks(const LaunchLocks&) = delete;
  LaunchLocks& operator=(const LaunchLocks&) = delete;

  // Makes sure this launch holds its lock in `folder` (created on first use,
  // kept until the table ends). A lock that cannot be taken is reported once
  // per folder as a "[spill]" line; spilling goes on without it.
  void hold(const std::filesystem::path& folder);

 private:
  struct Held {
    std::string path;
    util::UniqueFd fd;
  };
  std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> done_;
  std::vector<Held> held_;
  pid_t owner_;
};

enum class LockProbe { Absent, Held, Free };

// Whether another process holds the lock file at `path`. `Free` takes the
// lock and keeps it in `fd_out` (closed when the caller lets it go) so that the launch
// cannot be mistaken for live while its files are removed; errors other
// than "held" count as held, so nothing is removed on doubt.
LockProbe probe_launch_lock(const std::filesystem::path& path, util::UniqueFd& fd_out);

}  // namespace regex_analysis::spill
