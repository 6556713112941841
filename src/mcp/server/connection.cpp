#include "mcp/server/connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace mcp::server {

namespace {

// A kept-alive connection waiting for its next request looks this often
// whether the server is stopping.
constexpr int kIdleSliceMs = 100;

struct Current {
  int fd = -1;
  bool end_after_answer = false;
};
thread_local Current current;

bool wait_for(int fd, short events, time_t seconds, time_t micros) {
  pollfd p{fd, events, 0};
  const int ms = static_cast<int>(std::min<time_t>(seconds, 3600) * 1000 + micros / 1000);
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// Whether the peer has closed its side or the connection broke. Bytes it
// sent ahead (a next request) still count as a client that is there.
bool peer_gone(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return true;
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  if (n == 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
  }
  ip = text;
}

// One connection's socket with the server's read and write time-outs. It
// is not writable once the peer has gone, so a stream notices a reader
// that left without waiting for a write to fail.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, time_t read_sec, time_t read_usec, time_t write_sec, time_t write_usec)
      : fd_(fd), read_sec_(read_sec), read_usec_(read_usec), write_sec_(write_sec), write_usec_(write_usec) {}

  bool is_readable() const override { return wait_for(fd_, POLLIN, read_sec_, read_usec_); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_sec_, write_usec_) && !peer_gone(fd_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(fd_, POLLOUT, write_sec_, write_usec_)) return -1;
    for (;;) {
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
  }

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
      ready = wait_for(sock, POLLIN, 0, kIdleSliceMs * 1000);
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
