/*
 * Stateless wrappers over poll, recv, send and the socket name calls, in which an interrupted call
 * never counts as a failure or as a lost peer.
 */
#include "http_gate/socket_io.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace http_gate::socket_io {

int timeout_ms(time_t seconds, time_t micros) {
  // The seconds are capped before they are multiplied, so that the product fits an int: 7200 s
  // gives 3600000. Less than a millisecond is dropped: 2 s and 1999 µs give 2001.
  return static_cast<int>(std::min<time_t>(seconds, 3600) * 1000 + micros / 1000);
}

bool wait_ready(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // poll reports a hang-up or an error without being asked; both count as ready, so that the
    // caller's next read or write meets them instead of a time-out.
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool peer_gone(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return true;
  char byte;
  // The peek leaves the byte queued for the next real read, and MSG_DONTWAIT keeps this from
  // blocking. Zero means that the peer closed its side in order.
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  if (n == 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

ssize_t receive_some(int fd, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

ssize_t send_some(int fd, const char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  // When the call fails, as getpeername does on an unconnected socket, neither output has been
  // touched.
  if ((peer ? ::getpeername(fd, sa, &len) : ::getsockname(fd, sa, &len)) != 0) return;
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

}  // namespace http_gate::socket_io
