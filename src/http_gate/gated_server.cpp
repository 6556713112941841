#include "http_gate/gated_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "http_gate/chunked_body.hpp"
#include "http_gate/request_head.hpp"
#include "http_gate/socket_io.hpp"

namespace http_gate {

namespace {

using namespace http_gate::socket_io;
using Clock = std::chrono::steady_clock;

void close_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

const char* reason_of(int status) {
  switch (status) {
    case 100: return "Continue";
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
  }
}

// An answer of the gate's own, sent at once without blocking: a short one
// fits the socket's buffer.
void send_now(int fd, const std::string& bytes) {
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::string gate_answer(int status, std::string_view text) {
  return "HTTP/1.1 " + std::to_string(status) + ' ' + reason_of(status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(text);
}

// The head as the server's checks see it before the body is read: as the
// server will read it, with a length standing for any body sent.
httplib::Request request_of(const RequestHead& head) {
  httplib::Request req;
  req.method = head.method;
  req.target = head.target;
  req.version = head.version;
  for (const Field& f : head.fields) req.headers.emplace(f.name, f.value);
  if (head.framing.kind != Framing::Kind::None)
    req.headers.emplace("Content-Length",
                        std::to_string(head.framing.kind == Framing::Kind::Length ? head.framing.length : 0));
  const std::size_t q = head.target.find('?');
  req.path = httplib::detail::decode_url(head.target.substr(0, q), false);
  if (q != std::string::npos) httplib::detail::parse_query_text(head.target.substr(q + 1), req.params);
  return req;
}

// The head the gate read, and what the server reads of it: the head only,
// then the end of the stream. The body, when the gate read one, is handed
// over through take_body.
class GateStream final : public httplib::Stream {
 public:
  GateStream(int fd, std::string head, time_t write_sec) : fd_(fd), buf_(std::move(head)), write_sec_(write_sec) {}

  bool is_readable() const override { return pos_ < buf_.size(); }

  bool is_writable() const override { return wait_ready(fd_, POLLOUT, timeout_ms(write_sec_)) && !peer_gone(fd_); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, buf_.size() - pos_);
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_ready(fd_, POLLOUT, timeout_ms(write_sec_))) return -1;
    return send_some(fd_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }

  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::string buf_;
  std::size_t pos_ = 0;
  time_t write_sec_;
};

// What the worker serving a request knows of it, for the server's steps
// that run on that worker while it answers.
struct Serving {
  int fd = -1;
  std::string body;
  BodyRead body_read = BodyRead::Whole;
  bool end = false;  // the connection ends with this answer
};
thread_local Serving* serving = nullptr;

// Before the answer's head is written: an answer that ends the connection
// says so.
void decide_connection(httplib::Response& res) {
  if (!serving || !serving->end) return;
  res.headers.erase("Connection");
  res.headers.erase("Keep-Alive");
  res.set_header("Connection", "close");
}

}  // namespace

// The gate and the workers of one listening run of the server.
class GatedServer::Gate {
 public:
  // A body the gate reads before its request is served.
  struct BodyWait {
    RequestHead head;
    std::optional<ChunkedBody> chunks;  // else the head's length
    std::uint64_t left = 0;             // bytes of a length still to come
    Clock::time_point since;
  };

  struct Conn {
    int fd = -1;
    std::string bytes;              // read and not yet taken: a head, or what follows the request served
    Clock::time_point deadline;
    bool started = false;           // a byte of the coming request is here
    bool draining = false;          // answered for the last time: what comes is dropped until the deadline
    std::uint64_t skip = 0;         // bytes of an unread body still to drop
    std::size_t served = 0;         // requests answered on the connection
    std::unique_ptr<BodyWait> wait;  // while a wanted body arrives
    // The request handed to a worker.
    std::string server_head;
    std::string body;
    BodyRead body_read = BodyRead::Whole;
    std::uint64_t skip_after = 0;   // an unread body to skip once it is answered
    bool end = false;               // the connection ends with its answer
  };

  Gate(GatedServer& server, const GateLimits& limits) : server_(server), limits_(limits), chunk_(256u << 10) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read_ = fds[0];
      wake_write_ = fds[1];
    }
    gate_thread_ = std::thread([this] { watch(); });
    for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  }

  ~Gate() {
    stop();
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
  }

  // A connection just accepted.
  void admit_new(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Conn c;
    c.fd = fd;
    c.deadline = Clock::now() + limits_.head_time;
    admit(std::move(c));
  }

  void admit(Conn c) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || incoming_.size() + waiting_count_ >= limits_.max_waiting) {
        close_socket(c.fd);
        return;
      }
      incoming_.push_back(std::move(c));
    }
    wake();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake();
    work_ready_.notify_all();
    if (gate_thread_.joinable()) gate_thread_.join();
    for (auto& t : workers_) t.join();
    std::lock_guard lock(mutex_);
    for (auto& c : incoming_) close_socket(c.fd);
    for (auto& c : work_) close_socket(c.fd);
    incoming_.clear();
    work_.clear();
  }

 private:
  void wake() {
    const char byte = 1;
    if (wake_write_ >= 0) (void)!::write(wake_write_, &byte, 1);
  }

  // Ends a connection in order: nothing more is written, and what the
  // client still sends is read and dropped for a short time, so that the
  // answer reaches it instead of a reset. On the gate's thread.
  void drain(Conn& c, Clock::time_point now) {
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.wait.reset();
    c.bytes.clear();
    c.deadline = now + limits_.drain_time;
  }

  // The gate's own refusal, then the end of the connection.
  void refuse(Conn& c, int status, std::string_view text, Clock::time_point now) {
    send_now(c.fd, gate_answer(status, text));
    drain(c, now);
  }

  void hand_over(Conn c) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        close_socket(c.fd);
        return;
      }
      work_.push_back(std::move(c));
    }
    work_ready_.notify_one();
  }

  // Drops what is left of an unread body from the front of `bytes`.
  static void drop_skipped(Conn& c, std::string& bytes) {
    const std::uint64_t n = std::min<std::uint64_t>(c.skip, bytes.size());
    bytes.erase(0, static_cast<std::size_t>(n));
    c.skip -= n;
  }

  // The awaited body is whole (or refused): the request goes to a worker.
  void ready(Conn& c, std::uint64_t length) {
    c.server_head = server_head(c.wait->head, length);
    c.wait.reset();
    hand_over(std::move(c));
  }

  // A complete head at the front of `c.bytes`: refused by the gate, handed
  // on, or its body awaited. False when the connection went to a worker.
  bool on_head(Conn& c, Clock::time_point now) {
    const std::size_t end = head_end(c.bytes);
    auto head = read_head(std::string_view(c.bytes).substr(0, end));
    c.bytes.erase(0, end);
    if (!head) {
      refuse(c, head.error().status, head.error().text, now);
      return true;
    }
    const Framing framing = head->framing;
    const httplib::Request req = request_of(*head);
    httplib::Response scratch;
    const bool refused = server_.checks_ && server_.checks_(req, scratch) == httplib::Server::HandlerResponse::Handled;
    const std::size_t limit = refused || !server_.body_limit_ ? 0 : server_.body_limit_(req);
    c.body.clear();
    c.body_read = BodyRead::Whole;
    c.skip_after = 0;
    c.end = false;
    if (framing.kind == Framing::Kind::None) {
      c.server_head = server_head(*head, std::nullopt);
    } else if (limit == 0 || (framing.kind == Framing::Kind::Length && framing.length > limit)) {
      // Never read: skipped after the answer when short, else the
      // connection ends with it.
      c.server_head = server_head(*head, 0);
      c.body_read = limit == 0 ? BodyRead::Broken : BodyRead::TooLong;
      if (limit == 0 && framing.kind == Framing::Kind::Length && framing.length <= limits_.max_skipped_body)
        c.skip_after = framing.length;
      else
        c.end = true;
    } else {
      if (head->expects_continue) send_now(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
      c.wait = std::make_unique<BodyWait>();
      c.wait->since = now;
      if (framing.kind == Framing::Kind::Chunked) c.wait->chunks.emplace(limit);
      else c.wait->left = framing.length;
      c.wait->head = std::move(*head);
      std::string first = std::move(c.bytes);
      c.bytes.clear();
      return body_arrived(c, first, now);
    }
    hand_over(std::move(c));
    return false;
  }

  // Bytes of the awaited body: taken into it, and what follows the body
  // kept as the start of the next request. False when the request went to
  // a worker.
  bool body_arrived(Conn& c, std::string_view in, Clock::time_point now) {
    BodyWait& w = *c.wait;
    ChunkedBody::Step step = ChunkedBody::Step::More;
    std::size_t used = 0;
    if (w.chunks) {
      step = w.chunks->take(in, c.body, used);
    } else {
      used = static_cast<std::size_t>(std::min<std::uint64_t>(w.left, in.size()));
      // Room for the whole length once the client has shown it sends it.
      if (c.body.size() + used > (1u << 20) && c.body.capacity() < w.left + c.body.size())
        c.body.reserve(static_cast<std::size_t>(w.left + c.body.size()));
      c.body.append(in.data(), used);
      w.left -= used;
      if (w.left == 0) step = ChunkedBody::Step::Done;
    }
    c.bytes.append(in.substr(used));
    switch (step) {
      case ChunkedBody::Step::More: {
        const auto owed = std::chrono::milliseconds(c.body.size() * 1000 / std::max<std::size_t>(limits_.min_body_rate, 1));
        c.deadline = w.since + limits_.body_grace + owed;
        return true;
      }
      case ChunkedBody::Step::Broken: refuse(c, 400, "malformed chunked body", now); return true;
      case ChunkedBody::Step::TooLong:
        c.body.clear();
        c.body_read = BodyRead::TooLong;
        c.end = true;
        ready(c, 0);
        return false;
      case ChunkedBody::Step::Done: ready(c, c.body.size()); return false;
    }
    return true;
  }

  // What arrived on a waiting connection: false when the connection is done
  // with (closed, or handed to a worker).
  bool take_bytes(Conn& c, Clock::time_point now) {
    std::size_t room = chunk_.size();
    if (!c.draining && !c.wait && c.skip == 0)
      room = std::clamp<std::size_t>(limits_.max_head_bytes + 1 - std::min(limits_.max_head_bytes, c.bytes.size()), 1, room);
    ssize_t n = ::recv(c.fd, chunk_.data(), room, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      close_socket(c.fd);
      return false;
    }
    if (n <= 0 || c.draining) return true;
    std::string_view got(chunk_.data(), static_cast<std::size_t>(n));
    if (c.wait) return body_arrived(c, got, now);
    if (c.skip > 0) {
      const std::uint64_t dropped = std::min<std::uint64_t>(c.skip, got.size());
      got.remove_prefix(static_cast<std::size_t>(dropped));
      c.skip -= dropped;
    }
    if (!c.started) {  // blank lines between requests are no request
      while (!got.empty() && (got.front() == '\r' || got.front() == '\n')) got.remove_prefix(1);
      if (got.empty()) return true;
      c.started = true;
      c.deadline = std::min(c.deadline, now + limits_.head_time);
    }
    c.bytes.append(got);
    if (head_end(c.bytes) != std::string::npos) return on_head(c, now);
    if (c.bytes.size() > limits_.max_head_bytes) refuse(c, 431, "request head too long", now);
    return true;
  }

  // The gate's loop: reads what arrives on the waiting connections and the
  // bodies it waits for, hands on complete requests, drains those that
  // end, and closes or answers those past their time.
  void watch() {
    std::vector<Conn> waiting, fresh, still;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        fresh.clear();
        for (auto& c : incoming_) fresh.push_back(std::move(c));
        incoming_.clear();
        waiting_count_ = waiting.size() + fresh.size();
      }
      auto now = Clock::now();
      // A connection back from a worker may hold its next head already.
      for (Conn& c : fresh) {
        if (!c.draining && !c.wait && c.skip == 0 && head_end(c.bytes) != std::string::npos && !on_head(c, now)) continue;
        waiting.push_back(std::move(c));
      }
      int timeout = -1;
      for (const auto& c : waiting) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        left = std::max<long long>(left, 0) + 1;
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(std::min<long long>(left, 60000));
      }
      fds.assign(1, pollfd{wake_read_, POLLIN, 0});
      for (const auto& c : waiting) fds.push_back(pollfd{c.fd, POLLIN, 0});
      int r = ::poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (fds[0].revents & POLLIN) {
        char drained[256];
        while (::read(wake_read_, drained, sizeof drained) > 0) {
        }
      }
      now = Clock::now();
      still.clear();
      still.reserve(waiting.size());
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        Conn& c = waiting[i];
        const short ev = r > 0 ? fds[i + 1].revents : 0;
        if ((ev & (POLLIN | POLLHUP | POLLERR)) && !take_bytes(c, now)) continue;
        if (now >= c.deadline) {
          if (c.draining || c.skip > 0 || (!c.started && !c.wait)) {
            close_socket(c.fd);
            continue;
          }
          refuse(c, 408, c.wait ? "request body not received in time" : "request head not received in time", now);
        }
        still.push_back(std::move(c));
      }
      waiting.swap(still);
    }
    for (auto& c : waiting) close_socket(c.fd);
  }

  // A worker: serves one request of a connection whose request is
  // complete, then gives a kept-alive connection back to the gate, with
  // the start of its next request, and with a short body its answer left
  // unread to skip.
  void work() {
    for (;;) {
      Conn c;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !work_.empty(); });
        if (stopping_) return;
        c = std::move(work_.front());
        work_.pop_front();
      }
      Serving s;
      s.fd = c.fd;
      s.body = std::move(c.body);
      s.body_read = c.body_read;
      s.end = c.end;
      GateStream strm(c.fd, std::move(c.server_head), server_.write_timeout_sec());
      const bool last = ++c.served >= limits_.max_requests_per_connection;
      bool closed = false;
      serving = &s;
      server_.serve_one(strm, last, closed);
      serving = nullptr;
      const auto now = Clock::now();
      if (closed || last || s.end) {
        ::shutdown(c.fd, SHUT_WR);
        c.draining = true;
        c.bytes.clear();
        c.deadline = now + limits_.drain_time;
        admit(std::move(c));
        continue;
      }
      c.skip = c.skip_after;
      drop_skipped(c, c.bytes);
      c.started = !c.bytes.empty() || c.skip > 0;
      c.deadline = now + (c.started ? limits_.head_time : limits_.keep_alive_idle);
      admit(std::move(c));
    }
  }

  GatedServer& server_;
  const GateLimits limits_;
  std::vector<char> chunk_;  // the gate thread's receive buffer
  int wake_read_ = -1, wake_write_ = -1;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Conn> incoming_, work_;
  std::size_t waiting_count_ = 0;
  bool stopping_ = false;
  std::thread gate_thread_;
  std::vector<std::thread> workers_;
};

namespace {

// The server's task queue: each accepted connection is handed to the gate
// at once, on the listening thread; the gate's own threads do the rest.
class GateQueue final : public httplib::TaskQueue {
 public:
  explicit GateQueue(std::shared_ptr<GatedServer::Gate> gate) : gate_(std::move(gate)) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { gate_->stop(); }

 private:
  std::shared_ptr<GatedServer::Gate> gate_;
};

}  // namespace

GatedServer::GatedServer(GateLimits limits, BodyLimit body_limit) : limits_(limits), body_limit_(std::move(body_limit)) {
  // What the answers' Keep-Alive header tells clients is what the gate does.
  set_keep_alive_max_count(limits_.max_requests_per_connection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_idle).count());
  new_task_queue = [this]() -> httplib::TaskQueue* {
    // Room for many connections that arrive at once: the gate takes each
    // at once, but the library listens with a short queue.
    if (listen_fd_ >= 0) ::listen(listen_fd_, SOMAXCONN);
    gate_ = std::make_shared<Gate>(*this, limits_);
    return new GateQueue(gate_);
  };
  // The listening socket is closed in programs the process starts.
  set_socket_options([this](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    listen_fd_ = sock;
  });
  httplib::Server::set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (after_routing_) after_routing_(req, res);
    decide_connection(res);
  });
}

GatedServer& GatedServer::set_pre_routing_handler(HandlerWithResponse handler) {
  checks_ = handler;
  httplib::Server::set_pre_routing_handler(std::move(handler));
  return *this;
}

GatedServer& GatedServer::set_post_routing_handler(Handler handler) {
  after_routing_ = std::move(handler);
  return *this;
}

GatedServer::~GatedServer() {
  if (gate_) gate_->stop();
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  if (!gate_) {
    close_socket(sock);
    return false;
  }
  gate_->admit_new(sock);
  return true;
}

void GatedServer::serve_one(httplib::Stream& strm, bool last, bool& closed) {
  process_request(strm, last, closed, nullptr);
}

void end_connection_after_answer() {
  if (serving) serving->end = true;
}

std::function<bool()> client_gone_check() {
  const int fd = serving ? serving->fd : -1;
  if (fd < 0) return [] { return false; };
  return [fd] { return peer_gone(fd); };
}

BodyRead take_body(std::string& body) {
  if (!serving) return BodyRead::Broken;
  if (serving->body_read != BodyRead::Whole) {
    serving->end = true;
    return serving->body_read;
  }
  body = std::move(serving->body);
  serving->body.clear();
  return BodyRead::Whole;
}

}  // namespace http_gate
