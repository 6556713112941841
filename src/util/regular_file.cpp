/*
 * Opens a path, decides from the descriptor whether it may be read, and reads it into one string
 * under a cap. An error of 0 stands for a file of another kind all the way through: open_regular
 * sets it, read_regular carries it in ReadError, and open_error turns it into text. folder_errno
 * can change that 0 to EISDIR before the text is made.
 */
#include "util/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "util/fd_io.hpp"
#include "util/os_error.hpp"

namespace util::regular_file {

std::expected<util::UniqueFd, int> open_regular(const std::filesystem::path& path,
                                                const util::atomic_fs::SystemCalls& calls) {
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // the type is then read from the descriptor itself, not from the path.
  const int open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  util::UniqueFd fd(calls.openat(AT_FDCWD, path.c_str(), open_flags, 0));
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

int folder_errno(int err, const std::filesystem::path& path) {
  std::error_code ec;
  // Looks the path up again by name, and only for err 0; a failed lookup leaves err as it is.
  if (err == 0 && std::filesystem::is_directory(path, ec)) return EISDIR;
  return err;
}

std::string read_error(const ReadError& e, const std::filesystem::path& path, std::size_t cap, bool bare) {
  if (e.too_large) return fmt::format("{} is larger than {} bytes", path.string(), cap);
  return open_error(e.err, bare);
}

std::expected<std::string, ReadError> read_regular(const std::filesystem::path& path, std::size_t cap,
                                                   const util::atomic_fs::SystemCalls& calls) {
  auto fd = open_regular(path, calls);
  if (!fd) return std::unexpected(ReadError{fd.error(), false});
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(ReadError{errno, false});
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > cap) return std::unexpected(ReadError{0, true, size});
  std::string out;
  out.reserve(size);
  std::uint64_t over = 0;
  const int err = util::read_all(fd->get(), [&](const char* data, std::size_t n) {
    // Checked before the append, so out never exceeds cap: with cap 10 and 8 bytes held, a piece
    // of 4 sets over to 12 and answers false.
    if (out.size() + n > cap) {
      over = out.size() + n;
      return false;
    }
    out.append(data, n);
    return true;
  });
  // Tested before err, so the size is reported whatever read_all returns for a read that was cut
  // short.
  if (over != 0) return std::unexpected(ReadError{0, true, over});
  if (err != 0) return std::unexpected(ReadError{err, false});
  return out;
}

}  // namespace util::regular_file
