// The guard in front of every file the interface asks the back end to
// write, copy or read: a target must be absolute and lie, after symbolic
// links of its existing part are resolved, inside a trusted folder (the
// report and spill folders of the preferences, the preferences folder, the
// default report folder, the temporary folder), or be a path the user picked
// in a file dialog. Files are then opened component by component without
// following any link, so the checked path is the path used.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/unique_fd.hpp"

namespace command_layer::write_guard {

struct TrustedRoots {
  std::vector<std::string> folders;  // lexically normalised, in list order
};

// Built afresh from the preferences on disk and the system folders.
TrustedRoots trusted_roots();

// A path that passed the guard: the lexically normalised form (what the
// caller asked for) and the same path with its existing part resolved
// (what is opened).
struct GuardedPath {
  std::string normalized;
  std::string resolved;
};

// Document, data and image types that a file picked in a save dialog may
// have ("html", "csv", "pdf", "png", ... compared ignoring ASCII case).
bool has_document_extension(std::string_view path);

// The normalised absolute path with the existing part of it resolved by
// realpath and the missing rest appended unchanged.
std::string resolve_existing(const std::string& normalized_absolute);

class VouchedFiles;

// May the interface write (create, replace, delete) this file? Refusals:
// "Refusing to write a relative path ({}); pass an absolute path under the
// report or spill directory." and "Refusing to write outside the trusted
// directories. Target: {}\nTrusted roots: {}".
std::expected<GuardedPath, std::string> check_write(std::string_view path, const VouchedFiles& vouched);

// May the interface read this file? Inside the trusted folders, or a file
// picked in an open or save dialog. Refusal: "Refusing to read outside the
// trusted directories: {} is not in a folder this program trusts and was
// not chosen in a file dialog."
std::expected<GuardedPath, std::string> check_read(std::string_view path, const VouchedFiles& vouched);

// The same for a filter or workspace file the interface opens for the user:
// a file the user chose in an earlier run (the chosen-files list) counts as
// picked too. Agents' roads use `check_read`.
std::expected<GuardedPath, std::string> check_user_read(std::string_view path, const VouchedFiles& vouched);

// Opens an absolute path that holds no symbolic link, one component at a
// time with O_NOFOLLOW, so a link planted after the check is refused.
// Answers the descriptor or the errno.
std::expected<util::UniqueFd, int> open_no_links(const std::string& resolved, int flags, mode_t mode = 0);
// The folder of the path's last component, opened the same way, and that
// component's name (for unlinkat and friends). With `create_folders`,
// missing folders on the way are made (0755), each inside the one before.
std::expected<util::UniqueFd, int> open_parent_no_links(const std::string& resolved, std::string& name,
                                                        bool create_folders = false);

// Replaces the whole content of the file at an absolute path that holds no
// symbolic link, through a temporary beside it: its folder is opened with
// no link followed at any step, and the temporary is created, renamed over
// the target and, on any failure, removed in that very folder, so a folder
// swapped for a link after the check neither redirects the write nor keeps
// a temporary. A link or a special file at the target is refused; an
// existing file keeps its permission bits. The error texts name the reason
// only ("Too many levels of symbolic links (os error 40)", "{path} is not a
// regular file", the atomic write's own texts).
std::expected<void, std::string> write_no_links(const std::string& resolved, std::string_view bytes,
                                                bool create_folders = false);

}  // namespace command_layer::write_guard
