// A POSIX file descriptor with one owner that closes it when it goes:
// move-only, so a descriptor is closed exactly once; `release` hands it on
// to a new owner without closing it.
#pragma once

#include <unistd.h>

#include <cerrno>

#include <utility>

namespace util {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  // The descriptor, or -1 when none is held.
  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it; -1 stays behind.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any, and takes `fd` in its place.
  // close(2) is not retried after EINTR: Linux has freed the descriptor by
  // then, and a second call could close one that another thread just got.
  void reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }

  // Closes the descriptor now, for a writer that must know whether its
  // data reached the file: 0, or the errno of close(2).
  int close() noexcept {
    const int old = release();
    return old < 0 || ::close(old) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace util
