/*
 * Proves a folder writable by creating it if needed, writing two bytes to a probe file in it and
 * removing that file, and reports the first step that failed.
 */
#include "regex_analysis/spill/write_probe.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>


namespace regex_analysis::spill {

using util::os_error;

std::expected<void, std::string> verify_write_access(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return std::unexpected(
        fmt::format("Cannot create directory {}: {}", folder.string(), os_error(ec.value())));
  const auto probe = (folder / ".tv_write_test").string();
  util::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  // Keeps the failure's code aside, since the close and unlink that follow may overwrite errno.
  int err = 0;
  if (!fd) {
    err = errno;
  } else {
    const char ok[2] = {'o', 'k'};
    ssize_t n;
    do n = ::write(fd.get(), ok, sizeof ok);
    while (n < 0 && errno == EINTR);
    // A short write sets no errno, so one byte written of two is reported as EIO.
    if (n != static_cast<ssize_t>(sizeof ok)) err = n < 0 ? errno : EIO;
    fd.reset();
  }
  ::unlink(probe.c_str());
  if (err)
    return std::unexpected(fmt::format("Directory {} exists but is not writable: {}",
                                       folder.string(), os_error(err)));
  return {};
}

}  // namespace regex_analysis::spill
