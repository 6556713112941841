// Both loopback HTTP servers' connection handling, in front of their
// workers: one thread reads the head of every request (each connection's,
// and a kept-alive connection's again between its requests) and hands only
// complete heads to the workers, so idle and slow clients hold no worker. A
// head must be complete within a couple of seconds of its first byte (or of
// the connection), a kept-alive connection may idle a few seconds; beyond
// that the gate closes it. A request whose body is left unread is skipped
// when that body is short, else its answer says `Connection: close`; every
// close after an answer is in order (the answer sent, the rest of what the
// client sends drained for a bounded time on the gate's thread), so that
// the client reads the answer instead of a reset.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace util::http_gate {

struct GateLimits {
  std::chrono::milliseconds head_time{2000};        // a new connection, or the first byte, to the head's end
  std::chrono::milliseconds keep_alive_idle{5000};  // a kept-alive connection waiting for its next request
  std::chrono::milliseconds drain_time{2000};       // reading what a client still sends after the last answer
  std::size_t workers = 64;
  std::size_t max_waiting = 8192;       // connections the gate holds at once; more are closed
  std::size_t max_head_bytes = 65536;   // a longer head goes on to the server, which refuses it
  std::size_t max_requests_per_connection = 100;
  std::size_t max_skipped_body = 1u << 20;  // an unread body up to this is skipped, a longer one ends the connection
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(GateLimits limits = {});
  ~GatedServer() override;

  // Runs before each answer's head is written, after the gate's own step
  // (which decides whether the connection ends with the answer). Set it on
  // the GatedServer itself: httplib::Server's own setter would drop that step.
  GatedServer& set_post_routing_handler(Handler handler);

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
  Handler after_routing_;
  std::shared_ptr<Gate> gate_;  // while listening
};

// For a handler on a worker: the connection ends after this answer, which
// says so (`Connection: close`), whatever the request asked. For a body
// refused or broken while it arrived, whose rest is never read.
void end_connection_after_answer();

// For a handler on a worker: true once the client of the request being
// answered has gone. The check may be kept and asked later, from any
// thread, while the request is being answered.
std::function<bool()> client_gone_check();

// How a body read through `read_body` ended.
enum class BodyRead { Whole, TooLong, Broken };

// Reads the body of the request being answered into `body`, at most `limit`
// bytes counted as they arrive, whatever the framing: a Content-Length over
// the limit is refused at once, unread. A request with neither a length nor
// chunks has no body. Anything but Whole ends the connection after the answer.
BodyRead read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit,
                   std::string& body);

}  // namespace util::http_gate
