// Removal of the program's own folders without following a link: every
// folder is opened relative to the one above it with O_NOFOLLOW and its
// entries are removed by name in it, so a link found anywhere in the tree,
// at its top too, is removed itself and what it points at stays, whatever
// is swapped in while the removal runs.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Removes the entry `name` of the open folder `dir`: a file or a link by
// unlinkat, a folder with everything in it. 0, or the errno of the first
// step that failed (ENOENT when nothing was there).
int remove_tree_at(int dir, std::string_view name);

// The same for an absolute path whose folders above the last component hold
// no link (they are opened with O_NOFOLLOW too).
int remove_tree(const std::string& path);

}  // namespace util
