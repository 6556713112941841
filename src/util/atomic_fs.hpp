// Atomic replacement of a file's whole content: the bytes go to a temporary
// of a unique name beside the target ("<target>.<random>.tv-tmp", created
// exclusively and never through a link), are synced to disk and then renamed
// over the target, so a reader sees the old content or the new one, never a
// part, and concurrent writers of one target never share a temporary.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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
// 0 or the errno; open a descriptor, fsync and rename 0, or -1 with errno
// set). Tests hand in failing ones to reach the failure paths.
struct SystemCalls {
  int (*write_all)(int fd, std::string_view bytes);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*open)(const char* path, int flags, unsigned mode);
};
inline int open_file(const char* path, int flags, unsigned mode) { return ::open(path, flags, mode); }
inline constexpr SystemCalls kSystemCalls{util::write_all, ::fsync, ::rename, open_file};

// Creates a fresh temporary beside `target` with permission bits `mode`
// (before the umask). Fails with "create({tmp}): ..." when the folder does
// not take it; `err`, when given, receives the errno of that failure.
std::expected<TempFile, std::string> create_temp(const std::filesystem::path& target, unsigned mode = 0644,
                                                 int* err = nullptr, const SystemCalls& calls = kSystemCalls);

// Syncs the temporary, renames it over `target` and syncs the folder. On
// failure the temporary is removed and the target keeps its old content.
std::expected<void, std::string> commit(TempFile& temp, const std::filesystem::path& target,
                                        const SystemCalls& calls = kSystemCalls);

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
  friend std::expected<TempFile, std::string> create_temp(const std::filesystem::path&, unsigned, int*,
                                                          const SystemCalls&);
  friend std::expected<void, std::string> commit(TempFile&, const std::filesystem::path&, const SystemCalls&);
  UniqueFd fd_;
  std::string path_;
};

// Creates the target's folders, then writes `bytes` through a temporary.
std::expected<void, std::string> write_atomic(const std::filesystem::path& target,
                                              std::string_view bytes, const SystemCalls& calls = kSystemCalls);

}  // namespace util::atomic_fs
