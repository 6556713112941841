// The one door through which a file is read: only a regular file is ever
// read, so that a FIFO, a device such as /dev/zero or a folder is refused
// at once instead of blocking a thread or being read without end, and a
// whole read never goes past its cap. Its open(2) is the injected system
// call of util/atomic_fs, the test seam of every file road.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "util/atomic_fs.hpp"
#include "util/unique_fd.hpp"

namespace util::regular_file {

inline constexpr const char* kNotRegular = "not a regular file";

// The open descriptor (blocking reads); the error is an errno value, or 0
// for something that is not a regular file. Tests hand in a failing
// `calls.openat` (called with AT_FDCWD) to reach the failure paths as any
// user (root opens what a file's mode forbids to others).
std::expected<util::UniqueFd, int> open_regular(const std::filesystem::path& path,
                                                const util::atomic_fs::SystemCalls& calls = util::atomic_fs::kSystemCalls);

// The error's text: the system's ("No such file or directory (os error 2)",
// or without the number when `bare`), or `kNotRegular`.
std::string open_error(int err, bool bare = false);

// `err`, or EISDIR when the refused `path` (err 0) is a folder: for the
// readers whose texts name a folder in the system's words.
int folder_errno(int err, const std::filesystem::path& path);

// Why a whole read of a file failed: the open's errno (0: not a regular
// file), or, with `too_large`, a file over the caller's cap. The cap is
// checked on the size before anything is read and again while reading, so
// a file that grows meanwhile is not read past it either.
struct ReadError {
  int err = 0;
  bool too_large = false;
  std::uint64_t size = 0;  // with `too_large`: the bytes the file was seen to hold
};

// The text of `e`: `open_error`'s, or "{path} is larger than {cap} bytes".
std::string read_error(const ReadError& e, const std::filesystem::path& path, std::size_t cap,
                       bool bare = false);

// The whole content of the regular file `path`, at most `cap` bytes.
std::expected<std::string, ReadError> read_regular(const std::filesystem::path& path, std::size_t cap,
                                                   const util::atomic_fs::SystemCalls& calls = util::atomic_fs::kSystemCalls);

}  // namespace util::regular_file
