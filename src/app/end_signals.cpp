#include "app/end_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "util/os_error.hpp"

namespace app::end_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int signal_pipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the interrupted code.
void on_signal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

std::expected<void, std::string> install() {
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC) != 0)
    return std::unexpected(fmt::format("could not create the signal pipe: {}", util::os_error(errno)));
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) {
    if (::sigaction(sig, &action, nullptr) != 0)
      return std::unexpected(fmt::format("could not handle {}: {}", name(sig), util::os_error(errno)));
  }
  return {};
}

int wait() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(signal_pipe[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    // The pipe cannot fail while this process holds both ends; should it,
    // the request to end is taken as SIGTERM.
    byte = SIGTERM;
    break;
  }
  for (int sig : kSignals) ::signal(sig, SIG_DFL);
  return byte;
}

std::string name(int sig) {
  if (sig == SIGTERM) return "SIGTERM";
  if (sig == SIGINT) return "SIGINT";
  return fmt::format("signal {}", sig);
}

}  // namespace app::end_signals
