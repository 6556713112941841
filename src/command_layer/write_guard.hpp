// The guard in front of every file the interface asks the back end to
// write, copy or read: a target must be absolute and lie, after symbolic
// links of its existing part are resolved, inside a trusted folder (the
// report and spill folders of the preferences, the preferences folder, the
// default report folder, the temporary folder), or be a path the user picked
// in a file dialog. Files are then opened component by component without
// following any link, so the checked path is the path used; a link at the
// name of a file written is refused, never written through.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/atomic_fs.hpp"
#include "util/link_free_walk.hpp"
#include "util/unique_fd.hpp"

namespace command_layer::write_guard {

struct TrustedRoots {
  std::vector<std::string> folders;  // lexically normalised, in list order
};

// Built afresh from the preferences on disk and the system folders.
TrustedRoots trusted_roots();

// A path that passed the guard: the lexically normalised form (what the
// caller asked for), the same path with its existing part resolved (what
// is read), and with only its folders resolved (what is written: a link
// at the name is refused by the writer, never followed).
struct GuardedPath {
  std::string normalized;
  std::string resolved;
  std::string written;
};

// Document, data and image types that a file picked in a save dialog may
// have ("html", "csv", "pdf", "png", ... compared ignoring ASCII case).
bool has_document_extension(std::string_view path);

// The normalised absolute path with the existing part of it resolved by
// realpath and the missing rest appended unchanged.
using util::link_free::resolve_existing;

class VouchedFiles;
}  // namespace command_layer::write_guard

namespace command_layer::chosen_files {
class ChosenFiles;
}  // namespace command_layer::chosen_files

namespace command_layer::write_guard {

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
std::expected<GuardedPath, std::string> check_user_read(std::string_view path, const VouchedFiles& vouched,
                                                        chosen_files::ChosenFiles& chosen);

// Opens an absolute path that holds no symbolic link, one component at a
// time with O_NOFOLLOW, so a link planted after the check is refused.
// Answers the descriptor or the errno.
std::expected<util::UniqueFd, int> open_no_links(const std::string& resolved, int flags, mode_t mode = 0);

// How a file that a caller named is written: through the one door, its
// folders as they were checked (no link followed at any step), a link at
// the name refused with a message naming it, an existing file's bits kept.
inline constexpr util::atomic_fs::WriteOptions kCheckedWrite{
    .create_folders = false,
    .folders = util::atomic_fs::Folders::AsChecked,
    .at_link = util::atomic_fs::AtLink::Refuse,
    .mode_rule = util::atomic_fs::ModeRule::KeepExisting,
    .mode = 0666};

// Replaces the whole content of the checked file `checked.written`
// through the door above. The error texts name the reason only ("Too many
// levels of symbolic links (os error 40)", "{path} is a symbolic link",
// "{path} is not a regular file", the atomic write's own texts).
std::expected<void, std::string> write_checked(const GuardedPath& checked, std::string_view bytes,
                                              bool create_folders = false);

}  // namespace command_layer::write_guard
