#include "shell/bridge_server.hpp"

#include <httplib.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "command_layer/write_guard_picks.hpp"
#include "shell/bridge_token.hpp"
#include "shell/csp.hpp"
#include "util/os_error.hpp"

namespace shell {

namespace {

using Json = command_layer::Json;

constexpr std::size_t kMaxBody = 256u << 20;  // room for the 100 MiB texts, JSON-escaped
constexpr std::size_t kHttpThreads = 64;      // event streams hold a thread each
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dump(body), "application/json");
}

void answer_error(httplib::Response& res, int status, std::string_view text) {
  answer_json(res, status, Json{{"error", text}});
}

void method_not_allowed(httplib::Response& res, const char* allow) {
  res.set_header("Allow", allow);
  answer_error(res, 405, "method not allowed");
}

std::string_view without_query(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

// The request body as a JSON object; an empty body is an empty object.
std::expected<Json, std::string> body_object(const httplib::Request& req) {
  if (req.body.empty()) return Json::object();
  Json j = Json::parse(req.body, nullptr, false);
  if (j.is_discarded()) return std::unexpected(std::string("request body is not valid JSON"));
  if (!j.is_object()) return std::unexpected(std::string("request body must be a JSON object"));
  return j;
}

}  // namespace

BridgeServer::BridgeServer(const AppContext& context, Dispatcher& dispatcher, EventHub& events,
                           std::string token)
    : context_(context),
      dispatcher_(dispatcher),
      events_(events),
      token_(std::move(token)),
      html_policy_(csp::complete_for_html(context.policy_text(), context.files.script_hashes())),
      server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  server_->set_payload_max_length(kMaxBody);
  install_routes();
}

BridgeServer::~BridgeServer() { stop(); }

HostServices& BridgeServer::services() {
  HostServices* s = services_.load();
  return s ? *s : no_window_;
}

std::string BridgeServer::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string BridgeServer::page_url() const { return fmt::format("{}/#token={}", origin(), token_); }

void BridgeServer::install_routes() {
  auto& s = *server_;

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (host != fmt::format("127.0.0.1:{}", port_) && host != fmt::format("localhost:{}", port_)) {
      answer_error(res, 403, "foreign Host");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool bridge = req.path.starts_with("/ipc/") || req.path.starts_with("/shell/");
    if (!bridge) return httplib::Server::HandlerResponse::Unhandled;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != fmt::format("http://127.0.0.1:{}", port_) &&
          origin != fmt::format("http://localhost:{}", port_)) {
        answer_error(res, 403, "foreign Origin");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    bool authorised = false;
    const std::string auth = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (auth.starts_with(kBearer)) authorised = bridge_token::equal(std::string_view(auth).substr(kBearer.size()), token_);
    if (!authorised && req.path == "/ipc/events" && req.has_param("token"))
      authorised = bridge_token::equal(req.get_param_value("token"), token_);
    if (!authorised) {
      res.set_header("WWW-Authenticate", "Bearer");
      answer_error(res, 401, "missing or invalid bridge token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "internal error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    answer_error(res, 500, what);
  });

  s.Get("/ipc/events", [this](const httplib::Request&, httplib::Response& res) {
    auto sub = events_.subscribe();
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, sub, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            static constexpr std::string_view kHello = ": connected\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          auto f = sub->next(kKeepAliveEvery);
          if (stopping_ || sub->closed()) {
            sink.done();
            return true;
          }
          if (!f) {
            static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
            return sink.write(kKeepAlive.data(), kKeepAlive.size());
          }
          return sink.write(f->data(), f->size());
        },
        [this, sub](bool) { events_.unsubscribe(sub); });
  });

  s.Post(R"(/ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto payload = body_object(req);
    if (!payload) return answer_error(res, 400, payload.error());
    auto reply = dispatcher_.call(req.matches[1].str(), std::move(*payload));
    if (reply) return answer_json(res, 200, *reply);
    answer_error(res, 400, reply.error());
  });
  s.Get(R"(/ipc/.*)", [](const httplib::Request&, httplib::Response& res) { method_not_allowed(res, "POST"); });

  s.Post(R"(/shell/([a-z_]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto payload = body_object(req);
    if (!payload) return answer_error(res, 400, payload.error());
    const std::string call = req.matches[1].str();
    command_layer::Reply reply;
    if (call == "app_version") {
      reply = Json(context_.identity.version);
    } else if (call == "app_name") {
      reply = Json(context_.identity.product_name);
    } else if (call == "dialog_open") {
      reply = services().open_dialog(*payload);
      // What the user picked may be read even outside the trusted folders.
      if (reply) command_layer::write_guard::record_dialog_answer(*reply, command_layer::write_guard::Pick::Open);
    } else if (call == "dialog_save") {
      reply = services().save_dialog(*payload);
      if (reply) command_layer::write_guard::record_dialog_answer(*reply, command_layer::write_guard::Pick::Save);
    } else if (call == "close_handler") {
      auto it = payload->find("enabled");
      services().set_close_handler(it != payload->end() && it->is_boolean() && it->get<bool>());
      reply = nullptr;
    } else {
      return answer_error(res, 404, fmt::format("unknown shell call {}", call));
    }
    if (reply) return answer_json(res, 200, *reply);
    answer_error(res, 400, reply.error());
  });
  s.Get(R"(/shell/.*)", [](const httplib::Request&, httplib::Response& res) { method_not_allowed(res, "POST"); });

  s.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    auto served = embedded_files::serve(context_.files, without_query(req.target));
    if (!served) {
      res.status = 404;
      res.set_content(served.error(), "text/plain; charset=utf-8");
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    if (served->html) {
      res.set_header("Content-Security-Policy", html_policy_);
      res.set_header("Cache-Control", "no-store");
    }
    res.set_content(std::move(served->bytes), served->content_type.c_str());
  });
  auto not_allowed = [](const httplib::Request&, httplib::Response& res) { method_not_allowed(res, "GET, HEAD"); };
  s.Post(R"(.*)", not_allowed);
  s.Put(R"(.*)", not_allowed);
  s.Delete(R"(.*)", not_allowed);
  s.Patch(R"(.*)", not_allowed);
  s.Options(R"(.*)", not_allowed);
}

std::expected<std::uint16_t, std::string> BridgeServer::start(std::uint16_t port) {
  int bound;
  if (port == 0) {
    bound = server_->bind_to_any_port("127.0.0.1");
  } else {
    bound = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (bound <= 0) return std::unexpected(fmt::format("could not listen on 127.0.0.1:{}: {}", port, util::os_error(errno)));
  port_ = static_cast<std::uint16_t>(bound);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return port_;
}

void BridgeServer::stop() {
  if (stopping_.exchange(true)) return;
  events_.close_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace shell
