// Blocking socket I/O as both HTTP servers' connection streams do it: a wait
// for readiness within a time-out, reads and writes retried when
// interrupted, whether the peer has gone, and a socket's addresses as text.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace http_gate::socket_io {

// A time-out of seconds and microseconds in milliseconds, at most an hour.
int timeout_ms(time_t seconds, time_t micros = 0);

// Whether `fd` became ready for `events` (or hung up) within `ms`.
bool wait_ready(int fd, short events, int ms);

// Whether the peer has closed its side or the connection broke. Bytes it
// sent ahead (a next request) still count as a peer that is there.
bool peer_gone(int fd);

// One recv / send (without SIGPIPE), retried while interrupted.
ssize_t receive_some(int fd, char* data, std::size_t size);
ssize_t send_some(int fd, const char* data, std::size_t size);

// The socket's own (`peer` false) or its peer's address and port; left as
// they are when the socket has none.
void address_of(int fd, bool peer, std::string& ip, int& port);

}  // namespace http_gate::socket_io
