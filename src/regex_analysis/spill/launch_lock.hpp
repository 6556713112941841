// The per-launch lock file "tv_{launch key}.lock" that a process holds
// (flock, exclusive) in every folder it spills into, for as long as it runs,
// so that another launch's sweep can tell a live launch from a dead one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/unique_fd.hpp"

namespace regex_analysis::disk_results {

// "tv_{key}.lock"
std::string lock_file_name(std::string_view launch_key);

// Makes sure this process holds its lock in `folder` (created on first use,
// kept open until exit, removed at a normal exit). A lock that cannot be taken is reported once per
// folder as a "[spill]" line; spilling goes on without it.
void hold_launch_lock(const std::filesystem::path& folder);

enum class LockProbe { Absent, Held, Free };

// Whether another process holds the lock file at `path`. `Free` takes the
// lock and keeps it in `fd_out` (closed when the caller lets it go) so that the launch
// cannot be mistaken for live while its files are removed; errors other
// than "held" count as held, so nothing is removed on doubt.
LockProbe probe_launch_lock(const std::filesystem::path& path, util::UniqueFd& fd_out);

}  // namespace regex_analysis::disk_results
