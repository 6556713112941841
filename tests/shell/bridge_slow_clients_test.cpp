// The bridge under slow and hostile clients, over real loopback sockets:
// heads that never complete are closed while calls go on being answered,
// event streams beyond their cap are refused with 503, and kept-alive and
// pipelined connections are served request after request.
#include <httplib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_layer/command_registry.hpp"
#include "shell/app_context.hpp"
#include "shell/bridge_server.hpp"

namespace {

const std::string kToken(64, 'b');

struct Bridge {
  command_layer::SharedState state;
  command_layer::NullEventSink none;
  command_layer::CommandRegistry registry{state, none};
  shell::EventHub hub;
  shell::AppContext context = shell::build_app_context();
  std::optional<shell::Dispatcher> dispatcher;
  std::optional<shell::BridgeServer> bridge;
  std::uint16_t port = 0;

  Bridge() {
    registry.add("ra_test_regex", command_layer::Mode::Sync,
                 [](const command_layer::Args& a, command_layer::CommandContext&) -> command_layer::Reply {
                   SABLEMOOR_TRY(auto text, a.required<std::string>("text"));
                   return command_layer::Json{{"size", text.size()}};
                 });
    registry.set_events(hub);
    dispatcher.emplace(registry);
    bridge.emplace(context, *dispatcher, hub, kToken);
    auto p = bridge->start(0);
    if (p) port = *p;
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
  std::string call_text(const std::string& body, bool close = false) const {
    return "POST /ipc/ra_test_regex HTTP/1.1\r\n" + host() + "Authorization: Bearer " + kToken +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           (close ? "Connection: close\r\n" : "") + "\r\n" + body;
  }
  // One ordinary call through the library's client; answers the status.
  int call() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    auto r = c.Post("/ipc/ra_test_regex", {{"Authorization", "Bearer " + kToken}}, R"({"text":"abc"})",
                    "application/json");
    return r ? r->status : -1;
  }
};

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Everything the server sends until it closes, or until `wait` passes.
std::string read_until_closed(int fd, std::chrono::seconds wait, bool* closed = nullptr) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (closed) *closed = false;
  return out;
}

// What the server sends next, waiting at most `wait` for it.
std::string read_some(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
  char buf[4096];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(BridgeSlowClients, HeadsThatNeverCompleteAreClosedWhileCallsAreAnswered) {
  Bridge b;
  ASSERT_NE(b.port, 0);
  std::vector<int> idle, slow;
  for (int i = 0; i < 150; ++i) idle.push_back(connect_to(b.port));
  for (int i = 0; i < 80; ++i) {
    slow.push_back(connect_to(b.port));
    send_all(slow.back(), "GET / HTTP/1.1\r\n" + b.host() + "X-Slow: ");
  }
  // Calls are answered while all of them are held.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.call(), 200) << i;
  // A head trickled a byte at a time never completes: the server ends the
  // connection (with 408) though bytes keep coming.
  std::vector<bool> closed(slow.size(), false);
  std::size_t open = slow.size();
  std::string seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (open > 0 && std::chrono::steady_clock::now() < give_up) {
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (closed[i]) continue;
      ::send(slow[i], "a", 1, MSG_NOSIGNAL);
      for (;;) {
        pollfd p{slow[i], POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(slow[i], buf, sizeof buf, 0);
        if (n <= 0) {
          closed[i] = true;
          --open;
          break;
        }
        seen.append(buf, static_cast<std::size_t>(n));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(open, 0u) << "trickling connections still open";
  EXPECT_GE(count(seen, "HTTP/1.1 408 Request Timeout"), 1u) << seen.substr(0, 200);
  // Idle connections that sent nothing are closed too.
  for (int fd : idle) {
    bool ended = false;
    read_until_closed(fd, std::chrono::seconds(30), &ended);
    EXPECT_TRUE(ended);
    ::close(fd);
  }
  for (int fd : slow) ::close(fd);
  EXPECT_EQ(b.call(), 200);
}

TEST(BridgeSlowClients, EventStreamsBeyondTheCapAreRefusedAndCallsGoOn) {
  Bridge b;
  ASSERT_NE(b.port, 0);
  const std::string open_stream = "GET /ipc/events?token=" + kToken + " HTTP/1.1\r\n" + b.host() + "\r\n";
  std::vector<int> streams;
  std::string refused;
  for (std::size_t i = 0; i < shell::BridgeServer::kMaxEventStreams + 5; ++i) {
    int fd = connect_to(b.port);
    send_all(fd, open_stream);
    std::string head;
    // Read until the stream says it is connected, or the refusal is complete.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (head.find(": connected") == std::string::npos && head.find("}") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      head += read_some(fd, std::chrono::milliseconds(500));
    if (i < shell::BridgeServer::kMaxEventStreams) {
      EXPECT_NE(head.find("200 OK"), std::string::npos) << i << ": " << head;
      EXPECT_NE(head.find(": connected"), std::string::npos) << i;
    } else {
      EXPECT_NE(head.find("503"), std::string::npos) << i << ": " << head;
      refused += head;
    }
    streams.push_back(fd);
  }
  EXPECT_NE(refused.find(R"({"error":"too many event streams"})"), std::string::npos) << refused;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.call(), 200);
  // A stream whose reader goes away frees its place, with no event sent.
  ::close(streams.front());
  streams.erase(streams.begin());
  bool connected = false;
  for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
    int fd = connect_to(b.port);
    send_all(fd, open_stream);
    std::string head;
    for (int k = 0; k < 10 && head.find(": connected") == std::string::npos && head.find("}") == std::string::npos; ++k)
      head += read_some(fd, std::chrono::milliseconds(200));
    connected = head.find(": connected") != std::string::npos;
    streams.push_back(fd);
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(connected);
  for (int fd : streams) ::close(fd);
}

TEST(BridgeSlowClients, KeptAliveAndPipelinedRequestsAreEachAnswered) {
  Bridge b;
  ASSERT_NE(b.port, 0);
  // Three requests in one write, the last with a body larger than a head
  // buffer, and asking to close.
  const std::string big(300000, 'x');
  int fd = connect_to(b.port);
  send_all(fd, b.call_text(R"({"text":"a"})") + b.call_text(R"({"text":"bb"})") +
                   b.call_text(R"({"text":")" + big + R"("})", true));
  bool ended = false;
  std::string all = read_until_closed(fd, std::chrono::seconds(30), &ended);
  ::close(fd);
  EXPECT_TRUE(ended);
  EXPECT_EQ(count(all, "HTTP/1.1 200 OK"), 3u) << all.substr(0, 400);
  EXPECT_NE(all.find(R"({"size":1})"), std::string::npos);
  EXPECT_NE(all.find(R"({"size":2})"), std::string::npos);
  EXPECT_NE(all.find(R"({"size":300000})"), std::string::npos);

  // A request refused before its body is read (no token) leaves the body in
  // the connection; the request after it is still read from its start.
  fd = connect_to(b.port);
  const std::string unread(5000, 'y');
  send_all(fd, "POST /ipc/ra_test_regex HTTP/1.1\r\n" + b.host() + "Content-Length: " + std::to_string(unread.size()) +
                   "\r\n\r\n" + unread + b.call_text(R"({"text":"ccc"})", true));
  all = read_until_closed(fd, std::chrono::seconds(30), &ended);
  ::close(fd);
  EXPECT_NE(all.find("HTTP/1.1 401"), std::string::npos) << all.substr(0, 300);
  EXPECT_NE(all.find(R"({"size":3})"), std::string::npos) << all.substr(0, 600);

  // The library's client keeps one connection for several calls.
  httplib::Client c("127.0.0.1", b.port);
  c.set_keep_alive(true);
  for (int i = 0; i < 5; ++i) {
    auto r = c.Post("/ipc/ra_test_regex", {{"Authorization", "Bearer " + kToken}}, R"({"text":"abc"})",
                    "application/json");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, R"({"size":3})");
  }
}
