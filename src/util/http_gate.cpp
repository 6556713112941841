#include "util/http_gate.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "util/socket_io.hpp"

namespace util::http_gate {

namespace {

using namespace util::socket_io;
using Clock = std::chrono::steady_clock;

void close_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Where the head in `bytes` ends (just past its empty line), or npos.
std::size_t head_end(const std::string& bytes) {
  const std::size_t crlf = bytes.find("\r\n\r\n"), lf = bytes.find("\n\n");
  if (crlf != std::string::npos && (lf == std::string::npos || crlf + 2 <= lf)) return crlf + 4;
  return lf == std::string::npos ? std::string::npos : lf + 2;
}

bool head_complete(const std::string& bytes) { return head_end(bytes) != std::string::npos; }

// What a request's head says of its body.
struct BodyFraming {
  std::uint64_t length = 0;
  bool chunked = false;
};

BodyFraming framing_of(std::string_view head) {
  BodyFraming f;
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
  };
  std::size_t at = head.find('\n');
  while (at != std::string_view::npos && at + 1 < head.size()) {
    std::size_t next = head.find('\n', at + 1);
    std::string line = lower(head.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    if (line.starts_with("content-length:")) {
      f.length = 0;
      for (char c : line.substr(15))
        if (c >= '0' && c <= '9') f.length = std::min<std::uint64_t>(f.length * 10 + (c - '0'), 1ull << 62);
    } else if (line.starts_with("transfer-encoding:") && line.find("chunked") != std::string::npos) {
      f.chunked = true;
    }
    at = next;
  }
  return f;
}

// A connection's socket with the bytes the gate has read from it already:
// those are read first, then the socket itself, with the server's limits.
class GateStream final : public httplib::Stream {
 public:
  GateStream(int fd, std::string buffered, time_t read_sec, time_t write_sec)
      : fd_(fd), buf_(std::move(buffered)), read_sec_(read_sec), write_sec_(write_sec) {}

  bool is_readable() const override { return pos_ < buf_.size() || wait_ready(fd_, POLLIN, timeout_ms(read_sec_)); }

  bool is_writable() const override { return wait_ready(fd_, POLLOUT, timeout_ms(write_sec_)) && !peer_gone(fd_); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ < buf_.size()) {
      const std::size_t n = std::min(size, buf_.size() - pos_);
      std::memcpy(ptr, buf_.data() + pos_, n);
      pos_ += n;
      consumed_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!wait_ready(fd_, POLLIN, timeout_ms(read_sec_))) return -1;
    const ssize_t n = receive_some(fd_, ptr, size);
    if (n > 0) consumed_ += static_cast<std::size_t>(n);
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_ready(fd_, POLLOUT, timeout_ms(write_sec_))) return -1;
    return send_some(fd_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }

  socket_t socket() const override { return fd_; }

  // What was read from the socket but not taken by the server: the start of
  // the next request.
  std::string leftover() const { return buf_.substr(std::min(pos_, buf_.size())); }
  // How many bytes the server has read through the stream.
  std::size_t consumed() const { return consumed_; }

 private:
  std::size_t consumed_ = 0;
  int fd_;
  std::string buf_;
  std::size_t pos_ = 0;
  time_t read_sec_, write_sec_;
};

// What the worker serving a request knows of it, for the server's steps
// that run on that worker while it answers.
struct Serving {
  int fd = -1;
  std::size_t head_end = std::string::npos;
  BodyFraming body;
  const GateStream* strm = nullptr;
  std::size_t max_skipped_body = 0;
  bool end = false;  // the connection ends with this answer
};
thread_local Serving* serving = nullptr;

// Whether the body of the request being served was left as it arrived.
bool body_untouched(const Serving& s) {
  return (s.body.chunked || s.body.length > 0) && s.strm && s.strm->consumed() <= s.head_end;
}

// Before the answer's head is written: an answer that leaves behind a body
// the gate will not skip ends the connection, and says so.
void decide_connection(httplib::Response& res) {
  Serving* s = serving;
  if (!s) return;
  if (!s->end && body_untouched(*s) && (s->body.chunked || s->body.length > s->max_skipped_body)) s->end = true;
  if (!s->end) return;
  res.headers.erase("Connection");
  res.headers.erase("Keep-Alive");
  res.set_header("Connection", "close");
}

}  // namespace

// The gate and the workers of one listening run of the server.
class GatedServer::Gate {
 public:
  struct Conn {
    int fd = -1;
    std::string head;               // bytes read, not yet served
    Clock::time_point deadline;
    bool started = false;           // a byte of the coming request is here
    bool draining = false;          // answered for the last time: what comes is dropped until the deadline
    std::uint64_t skip = 0;         // bytes of an unread body still to drop
    std::size_t served = 0;         // requests answered on the connection
  };

  Gate(GatedServer& server, const GateLimits& limits) : server_(server), limits_(limits) {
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
    Conn c;
    c.fd = fd;
    c.deadline = Clock::now() + limits_.head_time;
    admit(std::move(c));
  }

  void admit(Conn c) {
    if (!c.draining && c.skip == 0 && head_complete(c.head)) return hand_over(std::move(c));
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

  // Ends a connection in order: nothing more is written, and what the
  // client still sends is read and dropped for a short time, so that the
  // answer reaches it instead of a reset.
  void close_in_order(Conn c) {
    ::shutdown(c.fd, SHUT_WR);
    c.draining = true;
    c.head.clear();
    c.deadline = Clock::now() + limits_.drain_time;
    admit(std::move(c));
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

  // What arrived on a waiting connection: false when the connection is done
  // with (closed, or handed to a worker).
  bool take_bytes(Conn& c, Clock::time_point now) {
    char buf[16384];
    const std::size_t room =
        c.draining || c.skip > 0 ? sizeof buf
                                 : std::max<std::size_t>(limits_.max_head_bytes - std::min(limits_.max_head_bytes, c.head.size()), 1);
    ssize_t n = ::recv(c.fd, buf, std::min(room, sizeof buf), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      close_socket(c.fd);
      return false;
    }
    if (n <= 0 || c.draining) return true;
    std::string bytes(buf, static_cast<std::size_t>(n));
    drop_skipped(c, bytes);
    if (bytes.empty()) return true;
    if (!c.started) {
      c.started = true;
      c.deadline = std::min(c.deadline, now + limits_.head_time);
    }
    c.head += bytes;
    if (head_complete(c.head) || c.head.size() >= limits_.max_head_bytes) {
      hand_over(std::move(c));
      return false;
    }
    return true;
  }

  // The gate's loop: reads what arrives on the waiting connections, hands on
  // those whose head is complete, drains those that end, and closes those
  // past their time.
  void watch() {
    std::vector<Conn> waiting;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        for (auto& c : incoming_) waiting.push_back(std::move(c));
        incoming_.clear();
        waiting_count_ = waiting.size();
      }
      auto now = Clock::now();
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
        char drain[256];
        while (::read(wake_read_, drain, sizeof drain) > 0) {
        }
      }
      now = Clock::now();
      std::vector<Conn> still;
      still.reserve(waiting.size());
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        Conn& c = waiting[i];
        const short ev = r > 0 ? fds[i + 1].revents : 0;
        if ((ev & (POLLIN | POLLHUP | POLLERR)) && !take_bytes(c, now)) continue;
        if (now >= c.deadline) {
          if (c.draining || c.skip > 0) {
            close_socket(c.fd);
            continue;
          }
          if (c.started) {
            static constexpr char k408[] =
                "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::send(c.fd, k408, sizeof k408 - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::shutdown(c.fd, SHUT_WR);
            c.draining = true;
            c.deadline = now + limits_.drain_time;
            still.push_back(std::move(c));
            continue;
          }
          close_socket(c.fd);
          continue;
        }
        still.push_back(std::move(c));
      }
      waiting.swap(still);
    }
    for (auto& c : waiting) close_socket(c.fd);
  }

  // A worker: serves one request of a connection whose head is complete,
  // then gives a kept-alive connection back to the gate: with the start of
  // its next request, and with a short body its answer left unread to skip.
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
      const std::size_t end = head_end(c.head);
      Serving s;
      s.fd = c.fd;
      s.head_end = end;
      s.body = end == std::string::npos ? BodyFraming{} : framing_of(std::string_view(c.head).substr(0, end));
      s.max_skipped_body = limits_.max_skipped_body;
      s.end = end == std::string::npos;  // a head too long to read: refused, and the connection ends
      GateStream strm(c.fd, std::move(c.head), server_.read_timeout_sec(), server_.write_timeout_sec());
      s.strm = &strm;
      const bool last = ++c.served >= limits_.max_requests_per_connection;
      bool closed = false;
      serving = &s;
      server_.serve_one(strm, last, closed);
      serving = nullptr;
      if (closed || last || s.end || end == std::string::npos) {
        close_in_order(std::move(c));
        continue;
      }
      c.head = strm.leftover();
      if (body_untouched(s)) {
        c.skip = s.body.length;
        drop_skipped(c, c.head);
      }
      c.started = !c.head.empty() || c.skip > 0;
      c.deadline = Clock::now() + (c.started ? limits_.head_time : limits_.keep_alive_idle);
      admit(std::move(c));
    }
  }

  GatedServer& server_;
  const GateLimits limits_;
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

GatedServer::GatedServer(GateLimits limits) : limits_(limits) {
  // What the answers' Keep-Alive header tells clients is what the gate does.
  set_keep_alive_max_count(limits_.max_requests_per_connection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.keep_alive_idle).count());
  new_task_queue = [this]() -> httplib::TaskQueue* {
    gate_ = std::make_shared<Gate>(*this, limits_);
    return new GateQueue(gate_);
  };
  // The listening socket is closed in programs the process starts.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  httplib::Server::set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (after_routing_) after_routing_(req, res);
    decide_connection(res);
  });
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

BodyRead read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit,
                   std::string& body) {
  const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
  if (!chunked && !req.has_header("Content-Length")) return BodyRead::Whole;
  auto refused = [](BodyRead why) {
    end_connection_after_answer();
    return why;
  };
  if (!chunked) {
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > limit)) return refused(BodyRead::TooLong);
    if (ec != std::errc() || at != text.data() + text.size()) return refused(BodyRead::Broken);
  }
  bool too_long = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > limit) {
      too_long = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (too_long) return refused(BodyRead::TooLong);
  if (!read) return refused(BodyRead::Broken);
  return BodyRead::Whole;
}

}  // namespace util::http_gate
