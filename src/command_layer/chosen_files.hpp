// The filter and workspace files the user chose, kept across runs: a file
// picked in the window's native dialog, typed into the path field of a host
// without one, or saved from the interface. A file on this list opens again
// in later runs although it lies outside the trusted folders. Only the
// shell's dialog answers and the interface's own save commands add to it;
// an agent's paths and the entries of a workspace file never do. The list
// is a file of its own in the preferences folder ("chosen-files.json", a
// JSON array of resolved absolute paths, the most recent last), apart from
// the preferences that the interface writes. It is read through the one
// door for reading (a regular file within a cap) and written through the
// one door for writing; one record in the shared state keeps its readers
// and writers in turn.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "command_layer/shared_state.hpp"

namespace command_layer::chosen_files {

// The file of the list, in the preferences folder.
inline constexpr std::string_view kFileName = "chosen-files.json";
// The most files the list keeps; the oldest drop out.
inline constexpr std::size_t kMaxFiles = 200;
// The most bytes of the list that are read (200 paths of the longest kind).
inline constexpr std::size_t kMaxListBytes = 1 << 20;

// Does this path name a file the list is for (a filter or workspace file)?
bool is_kept_kind(std::string_view path);

class ChosenFiles {
 public:
  // Adds an absolute path (normalised and its existing part resolved) when
  // it is of a kept kind. A list that cannot be read or written answers a
  // warning naming it (and is left as it is); the choice still counts in
  // this process through the dialog's pick.
  std::optional<std::string> remember(std::string_view path);

  // Is this resolved path on the list? An unreadable list holds nothing.
  bool holds(const std::string& resolved);

 private:
  std::mutex mutex_;
};

// The record of the shared state (made on first use).
inline ChosenFiles& chosen_files_of(SharedState& state) { return *state.share_or_make<ChosenFiles>(); }

}  // namespace command_layer::chosen_files
