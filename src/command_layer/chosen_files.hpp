// The filter and workspace files the user chose, kept across runs: a file
// picked in the window's native dialog, typed into the path field of a host
// without one, or saved from the interface. A file on this list opens again
// in later runs although it lies outside the trusted folders. Only the
// shell's dialog answers and the interface's own save commands add to it;
// an agent's paths and the entries of a workspace file never do. The list
// is a file of its own in the preferences folder ("chosen-files.json", a
// JSON array of resolved absolute paths, the most recent last), apart from
// the preferences that the interface writes.
#pragma once

#include <string>
#include <string_view>

namespace command_layer::chosen_files {

// The file of the list, in the preferences folder.
inline constexpr std::string_view kFileName = "chosen-files.json";
// The most files the list keeps; the oldest drop out.
inline constexpr std::size_t kMaxFiles = 200;

// Does this path name a file the list is for (a filter or workspace file)?
bool is_kept_kind(std::string_view path);

// Adds an absolute path (normalised and its existing part resolved) when it
// is of a kept kind; a failure to write the list is ignored (the choice
// still counts in this process through the dialog's pick).
void remember(std::string_view path);

// Is this resolved path on the list?
bool holds(const std::string& resolved);

}  // namespace command_layer::chosen_files
