// The one walk over folders that never follows a symbolic link: a path is
// opened one component at a time, each folder with O_NOFOLLOW relative to
// the one before, so that what was checked is what is reached even when a
// folder is swapped for a link meanwhile. The whole-file writer, the tree
// removal and the listing of folders go through it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/unique_fd.hpp"

namespace util::link_free {

// The folder at `path` (absolute, or relative to the working folder), each
// component opened with no link followed; with `create`, a missing folder
// is made (0777 before the umask) inside the one before. The error is the
// errno: ELOOP for a link on the way, ENOTDIR for a file, EINVAL for "..".
std::expected<UniqueFd, int> open_folder(std::string_view path, bool create = false);

// The same for a relative path below the open folder `dir`.
std::expected<UniqueFd, int> open_folder_at(int dir, std::string_view relative, bool create = false);

// The folder that holds the last component of `path`, opened as above, and
// that component's name (EISDIR when there is none).
std::expected<UniqueFd, int> open_parent(std::string_view path, std::string& name, bool create = false);

// The names in the open folder `dir`, "." and ".." left out.
std::expected<std::vector<std::string>, int> list_names(int dir);

// The normalised absolute path with its existing part resolved by realpath
// and the missing rest appended unchanged: the form a path is checked in
// before the walk above reaches it.
std::string resolve_existing(const std::string& normalized_absolute);

// The same with only the folders resolved: the last component keeps its
// name, so a link there stays a link (and the writer refuses or replaces
// it) instead of leading the check to its target.
std::string resolve_folders(const std::string& normalized_absolute);

}  // namespace util::link_free
