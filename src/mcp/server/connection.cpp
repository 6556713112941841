#include "mcp/server/connection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "util/socket_io.hpp"

namespace mcp::server {

namespace {

using namespace util::socket_io;

// A kept-alive connection waiting for its next request looks this often
// whether the server is stopping.
constexpr int kIdleSliceMs = 100;

struct Current {
  int fd = -1;
  bool end_after_answer = false;
};
thread_local Current current;

// One connection's socket with the server's read and write time-outs. It
// is not writable once the peer has gone, so a stream notices a reader
// that left without waiting for a write to fail.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, time_t read_sec, time_t read_usec, time_t write_sec, time_t write_usec)
      : fd_(fd), read_sec_(read_sec), read_usec_(read_usec), write_sec_(write_sec), write_usec_(write_usec) {}

  bool is_readable() const override { return wait_ready(fd_, POLLIN, timeout_ms(read_sec_, read_usec_)); }
  bool is_writable() const override {
    return wait_ready(fd_, POLLOUT, timeout_ms(write_sec_, write_usec_)) && !peer_gone(fd_);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    return receive_some(fd_, ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_ready(fd_, POLLOUT, timeout_ms(write_sec_, write_usec_))) return -1;
    return send_some(fd_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }

  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  time_t read_sec_, read_usec_, write_sec_, write_usec_;
};

}  // namespace

bool AgentHttpServer::process_and_close_socket(socket_t sock) {
  ConnectionStream strm(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // The next request, within the idle time of a kept-alive connection.
    bool ready = false;
    const auto idle_until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET && !ready) {
      ready = wait_ready(sock, POLLIN, kIdleSliceMs);
      if (!ready && std::chrono::steady_clock::now() >= idle_until) break;
    }
    if (!ready || svr_sock_ == INVALID_SOCKET) break;
    current = {sock, false};
    bool closed = false;
    const bool answered = process_request(strm, left == 1, closed, nullptr);
    const bool end = current.end_after_answer;
    current = {};
    if (!answered || closed || end) break;
  }
  // The answer goes out before the close; what the client still sends is
  // dropped with the socket.
  ::shutdown(sock, SHUT_WR);
  ::close(sock);
  return true;
}

std::function<bool()> client_gone_check() {
  const int fd = current.fd;
  if (fd < 0) return [] { return false; };
  return [fd] { return peer_gone(fd); };
}

void end_connection_after_answer() { current.end_after_answer = true; }

}  // namespace mcp::server
