// Whole reads and writes on POSIX file descriptors: interrupted calls are
// retried and short writes continued, so that callers see only real errors,
// as errno values that they word in their own messages.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace util {

// Writes all of `data`: 0, or the errno of the write that failed.
int write_all(int fd, std::string_view data);

// Reads `n` bytes at offset `at` with pread(2), retrying interrupted and
// short reads: the bytes read, fewer only at the end of the file, or -1
// with errno set.
ssize_t read_at(int fd, char* buf, std::size_t n, std::uint64_t at);

// Reads `fd` to its end in blocks of 64 KiB and hands each to
// `sink(const char* data, std::size_t n)`; a sink that answers false stops
// the reading early. Answers 0, or the errno of the read that failed.
template <class Sink>
int read_all(int fd, Sink&& sink) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    const char* data = buf;
    const auto size = static_cast<std::size_t>(n);
    if constexpr (std::is_void_v<decltype(sink(data, size))>) {
      sink(data, size);
    } else if (!sink(data, size)) {
      return 0;
    }
  }
}

}  // namespace util
