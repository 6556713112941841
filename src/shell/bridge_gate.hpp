// The bridge's HTTP server with a gate in front of its workers: one thread
// reads the head of every request (each connection's, and a kept-alive
// connection's again between its requests) and hands only complete heads to
// the workers, so idle and slow clients hold no worker. A head must be
// complete within a couple of seconds of its first byte (or of the
// connection), a kept-alive connection may idle a few seconds; beyond that
// the gate closes it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace shell {

struct GateLimits {
  std::chrono::milliseconds head_time{2000};        // a new connection, or the first byte, to the head's end
  std::chrono::milliseconds keep_alive_idle{5000};  // a kept-alive connection waiting for its next request
  std::size_t workers = 64;
  std::size_t max_waiting = 2048;       // connections the gate holds at once; more are closed
  std::size_t max_head_bytes = 65536;   // a longer head goes on to the server, which refuses it
  std::size_t max_requests_per_connection = 100;
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(GateLimits limits = {});
  ~GatedServer() override;

  class Gate;

 private:
  friend class Gate;
  // Called for each accepted connection on the listening thread: the
  // connection goes to the gate.
  bool process_and_close_socket(socket_t sock) override;
  // One request of a connection the gate handed over; `closed` tells
  // whether the connection ended with it.
  void serve_one(httplib::Stream& strm, bool last, bool& closed);
  time_t read_timeout_sec() const { return read_timeout_sec_; }
  time_t write_timeout_sec() const { return write_timeout_sec_; }

  GateLimits limits_;
  std::shared_ptr<Gate> gate_;  // while listening
};

}  // namespace shell
