#include "file_model/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "util/os_error.hpp"

namespace file_model::regular_file {

std::expected<util::UniqueFd, int> open_regular(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // the type is then read from the descriptor itself, not from the path.
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(0);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
  return fd;
}

std::string open_error(int err, bool bare) {
  if (err == 0) return kNotRegular;
  return bare ? util::os_text(err) : util::os_error(err);
}

}  // namespace file_model::regular_file
