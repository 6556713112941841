/*
 * Runs a loopback WebSocket server on one io thread and turns its message traffic into blocking
 * calls. A connection is read as plain HTTP, checked, upgraded and then made the current session,
 * displacing the one before. Callers on other threads register a numbered promise, post the text
 * to the io thread and wait; the answer with that number, a disconnect or the timeout ends the
 * wait. Socket work stays on the io thread, while the current session, the greeting and the
 * waiting requests are shared under one mutex.
 */
#include "shell/automation/page_link.hpp"
#include "util/json_depth.hpp"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "shell/bridge_token.hpp"

namespace shell::automation {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = command_layer::Json;

namespace {

// Gives the first match exactly as sent, with no percent-decoding, or empty text when the key is
// absent. For "/?a=1&token=xyz" and "token", the pair "a=1" is passed over and "xyz" returned.
std::string query_param(std::string_view target, std::string_view key) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // The size test keeps the index in range, and the '=' test stops "tokens=1" from matching
    // "token".
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
      return std::string(pair.substr(key.size() + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

constexpr std::uint16_t kReplaced = 4000;  // close code: another page took over

}  // namespace

struct PageLink::Impl {
  struct Session : std::enable_shared_from_this<Session> {
    Session(tcp::socket socket, Impl& link) : ws(std::move(socket)), link(link) {}
    websocket::stream<beast::tcp_stream> ws;
    Impl& link;
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    // The front entry is the text being written and must stay in place until that write ends.
    std::deque<std::string> outbox;
    // Read and written on the io thread only, so it needs no lock.
    bool open = false;

    void start() {
      auto self = shared_from_this();
      // The request is read by hand so that its headers can be checked before any WebSocket
      // handshake is answered.
      http::async_read(ws.next_layer(), buffer, upgrade, [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->on_upgrade();
      });
    }

    void refuse(http::status status) {
      auto self = shared_from_this();
      auto res = std::make_shared<http::response<http::string_body>>(status, upgrade.version());
      res->set(http::field::content_type, "text/plain");
      res->body() = "refused";
      res->prepare_payload();
      // The handler holds `res` because the write refers to it until it completes.
      http::async_write(ws.next_layer(), *res, [self, res](beast::error_code, std::size_t) {
        beast::error_code ignored;
        self->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
      });
    }

    void on_upgrade() {
      const std::string host(upgrade[http::field::host]);
      const std::string origin(upgrade[http::field::origin]);
      bool host_ok = host == fmt::format("127.0.0.1:{}", link.port) || host == fmt::format("localhost:{}", link.port);
      bool origin_ok = false;
      // Origins must match exactly; a request without the header compares as empty text.
      for (auto& o : link.origins) origin_ok = origin_ok || origin == o;
      if (!host_ok || !origin_ok) return refuse(http::status::forbidden);
      if (!websocket::is_upgrade(upgrade)) return refuse(http::status::bad_request);
      if (!bridge_token::equal(query_param(std::string_view(upgrade.target().data(), upgrade.target().size()), "token"), link.token))
        return refuse(http::status::unauthorized);
      auto self = shared_from_this();
      // The request is passed in because it has already been taken off the socket.
      ws.async_accept(upgrade, [self](beast::error_code ec) {
        if (ec) return;
        self->open = true;
        // Attaching comes before the first read, since a hello counts only from the current
        // session.
        self->link.attach(self);
        self->read();
      });
    }

    void read() {
      auto self = shared_from_this();
      buffer.clear();
      ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
        if (ec) {
          self->open = false;
          self->link.detach(self);
          return;
        }
        // Text that does not parse, or is not an object, is dropped and the connection stays open.
        auto msg = util::json::parse_limited<Json>(beast::buffers_to_string(self->buffer.data()), "message");
        if (msg && msg->is_object()) self->link.on_message(self, *msg);
        self->read();
      });
    }

    // On the io thread.
    void send(std::string text) {
      outbox.push_back(std::move(text));
      // A size of one means no write is running. A second text sent meanwhile makes it two and
      // waits for the completion handler, as a stream allows one write at a time.
      if (outbox.size() == 1) write_next();
    }

    void write_next() {
      auto self = shared_from_this();
      ws.text(true);
      ws.async_write(net::buffer(outbox.front()), [self](beast::error_code ec, std::size_t) {
        self->outbox.pop_front();
        if (ec) return;
        if (!self->outbox.empty()) self->write_next();
      });
    }
  };

  std::string token;
  std::vector<std::string> origins;
  std::uint16_t port = 0;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  // Guards `current`, `hello`, `next_id` and `pending`, which the io thread and the callers both
  // use.
  mutable std::mutex mutex;
  std::shared_ptr<Session> current;
  // Null while no page is connected, an empty object once one is attached, then the page's whole
  // hello message.
  Json hello = nullptr;
  std::uint64_t next_id = 1;
  struct Pending {
    // Tells which requests to fail when this particular session ends, even after a newer one
    // replaced it.
    std::shared_ptr<Session> session;
    std::shared_ptr<std::promise<std::expected<Json, std::string>>> promise;
  };
  std::map<std::uint64_t, Pending> pending;

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;  // closed
      std::make_shared<Session>(std::move(socket), *this)->start();
      accept();
    });
  }

  void attach(const std::shared_ptr<Session>& s) {
    std::shared_ptr<Session> old;
    {
      std::lock_guard lock(mutex);
      old = std::exchange(current, s);
      hello = Json::object();
    }
    // The newer page wins; the older one is told not to come back.
    if (old && old != s) {
      old->ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(kReplaced), "replaced by a newer page"),
                          [old](beast::error_code) {});
    }
  }

  void detach(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(mutex);
    // A replaced session also ends up here, and must not clear its successor.
    if (current == s) {
      current.reset();
      hello = nullptr;
    }
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second.session == s) {
        it->second.promise->set_value(std::unexpected(std::string("the page disconnected before it answered")));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }

  void on_message(const std::shared_ptr<Session>& s, const Json& msg) {
    std::lock_guard lock(mutex);
    if (msg.value("type", "") == "hello") {
      if (current == s) hello = msg;
      return;
    }
    auto id = msg.find("id");
    if (id == msg.end() || !id->is_number_unsigned()) return;
    auto it = pending.find(id->get<std::uint64_t>());
    // An answer that comes after its request timed out finds no entry and is ignored.
    if (it == pending.end()) return;
    // {"id":3,"ok":true,"value":7} yields 7, and null without "value"; a missing "ok" counts as a
    // failure.
    if (msg.value("ok", false))
      it->second.promise->set_value(msg.contains("value") ? msg["value"] : Json(nullptr));
    else
      it->second.promise->set_value(std::unexpected(msg.value("error", std::string("the page answered an error"))));
    // Removed under the same lock that set the promise, since setting it twice would throw.
    pending.erase(it);
  }
};

PageLink::PageLink(std::string page_token, std::vector<std::string> page_origins) : impl_(std::make_unique<Impl>()) {
  impl_->token = std::move(page_token);
  impl_->origins = std::move(page_origins);
}

PageLink::~PageLink() { stop(); }

std::expected<void, std::string> PageLink::start(std::uint16_t port) {
  beast::error_code ec;
  tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // Has to come between open and bind to take effect; each step is skipped once one has failed, so
  // `ec` keeps the first error.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(fmt::format("could not listen on 127.0.0.1:{}: {}", port, ec.message()));
  // Asked of the socket, because port 0 lets the system choose. It is set before the thread
  // starts, as the Host check reads it there without a lock.
  impl_->port = a.local_endpoint().port();
  // Queued before `run`, which would return at once if it had no work.
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
  return {};
}

void PageLink::stop() {
  // Makes a repeated call, or one after a failed start, do nothing. The join means this must not
  // be called from the io thread.
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->ioc.stop();
  impl_->thread.join();
}

command_layer::Json PageLink::page() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hello;
}

// Blocks the caller, so it must not run on the io thread, which delivers the answer. Several
// threads may wait at once, each under its own id.
std::expected<command_layer::Json, std::string> PageLink::request(command_layer::Json message, std::chrono::seconds timeout) {
  auto promise = std::make_shared<std::promise<std::expected<Json, std::string>>>();
  auto future = promise->get_future();
  std::uint64_t id;
  std::shared_ptr<Impl::Session> session;
  {
    std::lock_guard lock(impl_->mutex);
    session = impl_->current;
    if (!session) return std::unexpected(std::string("no page is connected to the automation bridge"));
    id = impl_->next_id++;
    // Registered before the text is posted, so that even the fastest answer finds its entry.
    impl_->pending[id] = {session, promise};
  }
  message["id"] = id;
  // Posted because the outbox and stream belong to the io thread. Invalid UTF-8 is replaced, where
  // the default dump would throw.
  net::post(impl_->ioc, [session, text = message.dump(-1, ' ', false, Json::error_handler_t::replace)]() mutable {
    // If the session closed in the meantime, `detach` has already failed this request.
    if (session->open) session->send(std::move(text));
  });
  if (future.wait_for(timeout) != std::future_status::ready) {
    std::lock_guard lock(impl_->mutex);
    // Does nothing if an answer slipped in just after the wait ended; the caller still gets the
    // timeout.
    impl_->pending.erase(id);
    return std::unexpected(fmt::format("the page did not answer within {} s", timeout.count()));
  }
  return future.get();
}

}  // namespace shell::automation
