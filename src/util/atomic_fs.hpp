// Atomic replacement of a file's whole content, the one door through which
// the program writes a whole file: the bytes go to a temporary
// of a unique name beside the target ("<target>.<random>.tv-tmp", created
// exclusively and never through a link), are synced to disk and then renamed
// over the target, so a reader sees the old content or the new one, never a
// part, and concurrent writers of one target never share a temporary. Every
// step after the folder is opened works relative to that folder's
// descriptor: the temporary is created, renamed and, on any failure,
// removed in the folder first opened, whatever becomes of its path meanwhile.
// The folder itself is reached with no link followed (util/link_free_walk).
// Its system calls are injected: they are the test seam of every file
// road, readers included.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/fd_io.hpp"
#include "util/unique_fd.hpp"

namespace util::atomic_fs {

// The suffix that every temporary of an atomic write ends with.
inline constexpr std::string_view kTempSuffix = ".tv-tmp";

class TempFile;

// The system calls of a write, each answering as the system does (write_all
// 0 or the errno; openat a descriptor, fsync and renameat 0, or -1 with
// errno set). Tests hand in failing ones to reach the failure paths.
struct SystemCalls {
  int (*write_all)(int fd, std::string_view bytes);
  int (*fsync)(int fd);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*openat)(int dir, const char* name, int flags, unsigned mode);
};
inline int open_at(int dir, const char* name, int flags, unsigned mode) { return ::openat(dir, name, flags, mode); }
inline constexpr SystemCalls kSystemCalls{util::write_all, ::fsync, ::renameat, open_at};

// A folder opened for a write and the name of the target in it; `shown` is
// the target's path as messages name it.
struct Place {
  int dir;
  std::string_view name;
  std::string_view shown;
};

// Creates a fresh temporary beside the target with permission bits `mode`
// (before the umask). Fails with "create({tmp}): ..." when the folder does
// not take it; `err`, when given, receives the errno of that failure.
std::expected<TempFile, std::string> create_temp(const Place& target, unsigned mode = 0644, int* err = nullptr,
                                                 const SystemCalls& calls = kSystemCalls);
// Syncs the temporary, renames it over the target in the same folder and
// syncs the folder. On failure the temporary is removed and the target
// keeps its old content.
std::expected<void, std::string> commit(TempFile& temp, const SystemCalls& calls = kSystemCalls);

// A temporary created for one write: open for writing, removed again unless
// `commit` renamed it over its target.
class TempFile {
 public:
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  ~TempFile() { discard(); }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

 private:
  void discard();
  friend std::expected<TempFile, std::string> create_temp(const Place&, unsigned, int*, const SystemCalls&);
  friend std::expected<void, std::string> commit(TempFile&, const SystemCalls&);
  UniqueFd fd_;
  UniqueFd dir_;       // the folder the temporary and the target are in
  std::string name_;   // the temporary's name in that folder
  std::string target_; // the target's name in that folder
  std::string path_;   // the temporary's path as messages name it
  std::string shown_;  // the target's path as messages name it
};

// How the door treats what it finds on the way.
enum class Folders {
  AsChecked,  // the path was resolved when it was checked: no link is followed anywhere on it
  Resolve,    // the program's own file: links of the existing folders are resolved once, first
};
enum class AtLink {
  Refuse,   // a link at the target is refused, naming it ("{path} is a symbolic link")
  Replace,  // a link at the target is replaced by the file; what it points at stays
};
enum class ModeRule {
  KeepExisting,  // an existing file keeps its permission bits; a new one gets `mode` before the umask
  New,           // the file gets `mode` before the umask
  Exact,         // the file gets exactly `mode`
};
struct WriteOptions {
  bool create_folders = false;  // missing folders are made, each inside the one before
  Folders folders = Folders::AsChecked;
  AtLink at_link = AtLink::Refuse;
  ModeRule mode_rule = ModeRule::KeepExisting;
  unsigned mode = 0666;
};

// Why a write failed: `text` names the step and the file
// ("create_dir_all(/a/b): Not a directory (os error 20)", "write(/a/b/c.x.tv-tmp): ..."),
// `reason` only why ("Not a directory (os error 20)", "/a/b/c is a symbolic link").
enum class Step { Folder, Target, Temporary, Fill, Commit };
struct WriteError {
  std::string text;
  std::string reason;
  Step step = Step::Folder;  // the step that failed
};

// Fills the temporary open as `fd`: 0, or the errno of the failure.
using Fill = std::function<int(int fd)>;

// The door: the whole content of the file at `target` (absolute, or relative
// to the working folder) replaced atomically. The target's folder is opened
// with no link followed, a special file there is refused ("{path} is not a
// regular file"), and the temporary is created, filled, synced, renamed
// and, on every failure, removed in that folder.
std::expected<void, WriteError> write_file(const std::filesystem::path& target, const Fill& fill,
                                           const WriteOptions& options = {}, const SystemCalls& calls = kSystemCalls);
std::expected<void, WriteError> write_file(const std::filesystem::path& target, std::string_view bytes,
                                           const WriteOptions& options = {}, const SystemCalls& calls = kSystemCalls);

// The door for the program's own files (preferences, lists, copies it
// keeps): folders made and resolved once, a link at the target replaced,
// a new file 0644. The error is the step's text.
std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes, const SystemCalls& calls = kSystemCalls);

}  // namespace util::atomic_fs
