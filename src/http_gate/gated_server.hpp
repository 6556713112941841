// Both loopback HTTP servers' connection handling, in front of their
// workers. One thread reads every request's head (each connection's, and a
// kept-alive connection's again between its requests), decides from the
// head alone whether the body is wanted, and reads a wanted body itself;
// only complete requests reach the workers, so idle and slow clients hold
// none. A head must be complete within a couple of seconds of its first
// byte (or of the connection), a body must arrive at a least rate after a
// short grace, and a kept-alive connection may idle a few seconds; beyond
// that the gate answers 408 or closes the connection. Framing that could
// be read two ways is refused with 400 (request_head). A body that no
// handler reads (a refused request, a route that takes none) is never
// buffered: it is skipped when short, else the answer says
// `Connection: close`. Every close after an answer is in order (the answer
// sent, what the client still sends drained for a bounded time on the
// gate's thread), so that the client reads the answer instead of a reset.
// Answers leave without waiting for the client's acknowledgement
// (TCP_NODELAY on every connection).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace http_gate {

struct GateLimits {
  std::chrono::milliseconds head_time{2000};        // a new connection, or the first byte, to the head's end
  std::chrono::milliseconds keep_alive_idle{5000};  // a kept-alive connection waiting for its next request
  std::chrono::milliseconds drain_time{2000};       // reading what a client still sends after the last answer
  std::chrono::milliseconds body_grace{3000};       // a wanted body may lag its least rate by this much
  std::size_t min_body_rate = 1u << 20;             // bytes a second a wanted body must average after the grace
  std::size_t workers = 64;
  std::size_t max_waiting = 8192;       // connections the gate holds at once; more are closed
  std::size_t max_head_bytes = 65536;   // a longer head is refused (431)
  std::size_t max_requests_per_connection = 100;
  std::size_t max_skipped_body = 1u << 20;  // an unread body up to this is skipped, a longer one ends the connection
};

// For the head of a request that the server's checks (its pre-routing
// handler) let through: how many bytes of body its handler takes, 0 when
// no handler reads one. A body past the limit is refused unread (413).
using BodyLimit = std::function<std::size_t(const httplib::Request& head)>;

class GatedServer : public httplib::Server {
 public:
  GatedServer(GateLimits limits, BodyLimit body_limit);
  ~GatedServer() override;

  // The server's checks, run on each head before its body is read (a
  // request they answer has none read) and again before routing. Set both
  // on the GatedServer itself: httplib::Server's own setters would leave
  // out the gate's part.
  GatedServer& set_pre_routing_handler(HandlerWithResponse handler);
  // Runs before each answer's head is written, after the gate's own step
  // (which decides whether the connection ends with the answer).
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
  time_t write_timeout_sec() const { return write_timeout_sec_; }

  GateLimits limits_;
  BodyLimit body_limit_;
  HandlerWithResponse checks_;
  Handler after_routing_;
  int listen_fd_ = -1;
  std::shared_ptr<Gate> gate_;  // while listening
};

// For a handler on a worker: the connection ends after this answer, which
// says so (`Connection: close`), whatever the request asked.
void end_connection_after_answer();

// For a handler on a worker: true once the client of the request being
// answered has gone. The check may be kept and asked later, from any
// thread, while the request is being answered.
std::function<bool()> client_gone_check();

// What became of the body of the request being answered.
enum class BodyRead { Whole, TooLong, Broken };

// Hands over the body of the request being answered, which the gate read
// whole before the request reached its handler (empty when none was
// sent). TooLong when it passed the server's limit, Broken when the gate
// left it unread; either ends the connection after the answer.
BodyRead take_body(std::string& body);

}  // namespace http_gate
