// Opening a log for reading: only a regular file is ever read, so that a
// FIFO, a device such as /dev/zero or a folder is refused at once instead
// of blocking a thread or being read without end.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "util/unique_fd.hpp"

namespace file_model::regular_file {

inline constexpr const char* kNotRegular = "not a regular file";

// The open descriptor (blocking reads); the error is an errno value, or 0
// for something that is not a regular file.
std::expected<util::UniqueFd, int> open_regular(const std::filesystem::path& path);

// The error's text: the system's ("No such file or directory (os error 2)",
// or without the number when `bare`), or `kNotRegular`.
std::string open_error(int err, bool bare = false);

}  // namespace file_model::regular_file
