#include "shell/bridge_server.hpp"

#include <httplib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "command_layer/chosen_files.hpp"
#include "command_layer/command_lanes.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "command_layer/written_json.hpp"
#include "shell/bridge_token.hpp"
#include "shell/csp.hpp"
#include "shell/json_answer.hpp"
#include "http_gate/exception_text.hpp"
#include "http_gate/gated_server.hpp"
#include "util/json_depth.hpp"
#include "util/loopback_authority.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace shell {

namespace {

using Json = command_layer::Json;

constexpr std::size_t kMaxBody = 256u << 20;  // room for the 100 MiB texts, JSON-escaped
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
constexpr auto kReaderCheckEvery = std::chrono::seconds(1);

// The gate's workers: one for each event stream that may be open and one
// for each command that can be running at once (the dispatcher's thread and
// the command lanes'). A worker with a command only waits for its answer, so
// further callers wait in the gate's queue instead of on threads of their own.
http_gate::GateLimits gate_limits(const command_layer::SharedState& state) {
  http_gate::GateLimits limits;
  limits.workers = BridgeServer::kMaxEventStreams + 1 + command_layer::command_threads(state);
  return limits;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Sends the bytes as they are, with their length. A body given through a
// provider of known length is written without the library's own
// compression, which for JSON and text would be Brotli at its slowest
// level: command answers travel uncompressed over the loopback, and the
// embedded files go out in their build-time compression. `owner` keeps the
// bytes until they are sent.
void send_bytes(httplib::Response& res, std::shared_ptr<const void> owner, const char* data, std::size_t size,
                const std::string& type) {
  if (size == 0) return res.set_content(std::string(), "application/octet-stream");
  res.set_content_provider(size, type, [owner, data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(data + offset, length);
  });
}

void send_as_is(httplib::Response& res, std::string bytes, const std::string& type) {
  auto body = std::make_shared<const std::string>(std::move(bytes));
  send_bytes(res, body, body->data(), body->size(), type);
}

void answer_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  send_as_is(res, dump(body), "application/json");
}

// An answer its command wrote as text is sent as it is. A long answer (an
// export) is serialised into the response as it is sent, never held a
// second time as one text.
void answer_json(httplib::Response& res, int status, Json&& body,
                 const std::shared_ptr<util::thread_pool::ThreadPool>& pool) {
  if (command_layer::written_json_text(body)) {
    res.status = status;
    auto held = std::make_shared<const Json>(std::move(body));
    const auto* text = command_layer::written_json_text(*held);
    return send_bytes(res, held, reinterpret_cast<const char*>(text->data()), text->size(), "application/json");
  }
  if (!is_long_answer(body)) return answer_json(res, status, std::as_const(body));
  res.status = status;
  stream_json(res, std::move(body), pool);
}

// Whether the client takes Brotli: "br" among the Accept-Encoding items,
// not weighted "q=0".
bool accepts_brotli(const httplib::Request& req) {
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  const std::string accepted = req.get_header_value("Accept-Encoding");
  std::string_view rest = accepted;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t semi = item.find(';');
    if (trimmed(item.substr(0, semi)) != "br") continue;
    if (semi == std::string_view::npos) return true;
    const std::string_view param = trimmed(item.substr(semi + 1));
    return !param.starts_with("q=") || std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
  }
  return false;
}

void answer_error(httplib::Response& res, int status, std::string_view text) {
  const Json body{{"error", text}};
  answer_json(res, status, body);
}

void method_not_allowed(httplib::Response& res, const char* allow) {
  res.set_header("Allow", allow);
  answer_error(res, 405, "method not allowed");
}

void answer_reply(httplib::Response& res, command_layer::Reply&& reply,
                  const std::shared_ptr<util::thread_pool::ThreadPool>& pool) {
  if (reply) return answer_json(res, 200, std::move(*reply), pool);
  answer_error(res, 400, reply.error());
}

// An uncaught exception in a handler answers 500 with its text.
void answer_exception(const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
  answer_error(res, 500, http_gate::exception_text(ep));
}

std::string_view without_query(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

// The request body as a JSON object, parsed with the nesting limit of the
// file reader; an empty body, or one that is not an object, is an empty
// object.
std::expected<Json, std::string> body_object(const httplib::Request& req,
                                             util::json::RepeatedKeys* repeated = nullptr) {
  if (req.body.empty()) return Json::object();
  auto j = util::json::parse_limited<Json>(req.body, "request body", repeated);
  if (!j) return std::unexpected(j.error());
  if (!j->is_object()) return Json::object();
  return std::move(*j);
}

// --- The checks ------------------------------------------------------------

// A Host or Origin of ours: 127.0.0.1 or localhost on our port.
bool names_us(std::string_view value, std::string_view scheme, std::uint16_t port) {
  return util::loopback::names_port(value, scheme, port);
}

// The paths that reach the back end; the interface files are open to any
// request that names our Host.
bool is_bridge_path(std::string_view path) { return path.starts_with("/ipc/") || path.starts_with("/shell/"); }

// The launch's token as "Authorization: Bearer <token>"; the event stream
// also takes it as the query parameter `token`, since EventSource cannot
// send headers.
bool presents_token(const httplib::Request& req, std::string_view token) {
  constexpr std::string_view kBearer = "Bearer ";
  const std::string auth = req.get_header_value("Authorization");
  if (auth.starts_with(kBearer) && bridge_token::equal(std::string_view(auth).substr(kBearer.size()), token)) return true;
  return req.path == "/ipc/events" && req.has_param("token") && bridge_token::equal(req.get_param_value("token"), token);
}

// Every request passes here before it is routed, and is refused in this
// order: a foreign Host (403), then on the bridge paths a foreign Origin
// when one is sent (403), a missing or wrong token (401) and a POST whose
// body has neither a length nor chunks (400). Answers
// whether it was refused; the refusal is then in `res`.
bool refused(const httplib::Request& req, httplib::Response& res, std::uint16_t port, std::string_view token) {
  if (!names_us(req.get_header_value("Host"), "", port)) {
    answer_error(res, 403, "foreign Host");
    return true;
  }
  if (!is_bridge_path(req.path)) return false;
  if (req.has_header("Origin") && !names_us(req.get_header_value("Origin"), "http://", port)) {
    answer_error(res, 403, "foreign Origin");
    return true;
  }
  if (!presents_token(req, token)) {
    res.set_header("WWW-Authenticate", "Bearer");
    answer_error(res, 401, "missing or invalid bridge token");
    return true;
  }
  // The server reads a request body only by its length or its chunks.
  if (req.method == "POST" && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    answer_error(res, 400, "request body without Content-Length");
    return true;
  }
  return false;
}

// --- The routes ------------------------------------------------------------

}  // namespace

// The routes. For each method the first route whose pattern matches the
// path answers; a request that `refused` turned away reaches none of them.
struct BridgeRoutes {
  enum Methods : unsigned {
    kGet = 1u << 0,  // HEAD too: the server answers it from the GET routes
    kPost = 1u << 1,
    kPut = 1u << 2,
    kDelete = 1u << 3,
    kPatch = 1u << 4,
    kOptions = 1u << 5,
    kAllButGet = kPost | kPut | kDelete | kPatch | kOptions,
  };

  // A route answers with its handler, or, without one, 405 with `allow`.
  struct Route {
    unsigned methods;
    const char* pattern;  // a regular expression over the whole path
    void (BridgeServer::*handle)(const httplib::Request&, httplib::Response&);
    const char* allow;
  };

  static constexpr Route kRoutes[] = {
      {kGet, "/ipc/events", &BridgeServer::stream_events, nullptr},
      {kPost, R"(/ipc/([^/]+))", &BridgeServer::run_command, nullptr},
      {kGet, R"(/ipc/.*)", nullptr, "POST"},
      {kPost, R"(/shell/([a-z_]+))", &BridgeServer::host_call, nullptr},
      {kGet, R"(/shell/.*)", nullptr, "POST"},
      {kGet, R"(.*)", &BridgeServer::serve_file, nullptr},
      {kAllButGet, R"(.*)", nullptr, "GET, HEAD"},
  };
};

namespace {

using Route = BridgeRoutes::Route;

// The body a request's handler reads: a POST that reaches a command or a
// host call takes one up to kMaxBody; every other route reads none, so the
// gate never buffers what they are sent.
std::size_t body_limit(const httplib::Request& req) {
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> out;
    for (const Route& r : BridgeRoutes::kRoutes) out.emplace_back(r.pattern);
    return out;
  }();
  if (req.method != "POST") return 0;
  for (std::size_t i = 0; i < std::size(BridgeRoutes::kRoutes); ++i) {
    const Route& r = BridgeRoutes::kRoutes[i];
    if ((r.methods & BridgeRoutes::kPost) && std::regex_match(req.path, patterns[i])) return r.handle ? kMaxBody : 0;
  }
  return 0;
}

// --- The event stream ------------------------------------------------------

bool send_text(httplib::DataSink& sink, std::string_view text) { return sink.write(text.data(), text.size()); }

// One step of an event stream: a comment that it is connected first, then
// each frame as it comes, a keep-alive comment after a quiet spell, and the
// end once the bridge stops or the hub closes the subscription.
bool write_next(EventHub::Subscription& sub, bool first, const std::atomic<bool>& stopping, httplib::DataSink& sink) {
  if (first) return send_text(sink, ": connected\n\n");
  // Waiting in short slices notices a reader that went away within a
  // second, so that its place among the streams is soon free again.
  std::optional<std::string> frame;
  for (auto waited = std::chrono::seconds(0); waited < kKeepAliveEvery && !frame; waited += kReaderCheckEvery) {
    frame = sub.next(kReaderCheckEvery);
    if (stopping || sub.closed()) break;
    if (!frame && sink.is_writable && !sink.is_writable()) return false;
  }
  if (stopping || sub.closed()) {
    sink.done();
    return true;
  }
  if (!frame) return send_text(sink, ": keep-alive\n\n");
  return send_text(sink, *frame);
}

}  // namespace

BridgeServer::BridgeServer(const AppContext& context, Dispatcher& dispatcher, EventHub& events,
                           std::string token)
    : context_(context),
      dispatcher_(dispatcher),
      events_(events),
      token_(std::move(token)),
      html_policy_(csp::complete_for_html(context.policy_text(), context.files.script_hashes())),
      server_(std::make_unique<http_gate::GatedServer>(gate_limits(dispatcher.state()), body_limit)) {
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
    return refused(req, res, port_, token_) ? httplib::Server::HandlerResponse::Handled
                                            : httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_exception_handler(answer_exception);
  for (const Route& route : BridgeRoutes::kRoutes) {
    httplib::Server::Handler handler;
    if (route.handle) {
      handler = [this, handle = route.handle](const httplib::Request& req, httplib::Response& res) {
        (this->*handle)(req, res);
      };
    } else {
      handler = [allow = route.allow](const httplib::Request&, httplib::Response& res) { method_not_allowed(res, allow); };
    }
    if (route.methods & BridgeRoutes::kGet) s.Get(route.pattern, handler);
    // A POST's body is the one the gate read, with the limit counted as it
    // arrived, chunked or not; a refused one was never read to its end.
    if (route.methods & BridgeRoutes::kPost && route.handle) {
      s.Post(route.pattern, [handler](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader&) {
        httplib::Request whole = req;
        switch (http_gate::take_body(whole.body)) {
          case http_gate::BodyRead::Whole: return handler(whole, res);
          case http_gate::BodyRead::TooLong: return answer_error(res, 413, "request body too large");
          case http_gate::BodyRead::Broken: return answer_error(res, 400, "request body incomplete");
        }
      });
    } else if (route.methods & BridgeRoutes::kPost) {
      s.Post(route.pattern, handler);
    }
    if (route.methods & BridgeRoutes::kPut) s.Put(route.pattern, handler);
    if (route.methods & BridgeRoutes::kDelete) s.Delete(route.pattern, handler);
    if (route.methods & BridgeRoutes::kPatch) s.Patch(route.pattern, handler);
    if (route.methods & BridgeRoutes::kOptions) s.Options(route.pattern, handler);
  }
}

// GET /ipc/events: server-sent events until the page goes or the bridge stops.
// Each stream holds a worker of the server for as long as it is open; past
// kMaxEventStreams further ones are refused, so that the rest of the workers
// stay for command calls.
void BridgeServer::stream_events(const httplib::Request&, httplib::Response& res) {
  if (open_streams_.fetch_add(1) >= static_cast<int>(kMaxEventStreams)) {
    open_streams_.fetch_sub(1);
    return answer_error(res, 503, "too many event streams");
  }
  auto sub = events_.subscribe();
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Accel-Buffering", "no");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, sub, first = true](std::size_t, httplib::DataSink& sink) mutable {
        return write_next(*sub, std::exchange(first, false), stopping_, sink);
      },
      [this, sub](bool) {
        events_.unsubscribe(sub);
        open_streams_.fetch_sub(1);
      });
}

// POST /ipc/<command>: the command's answer, or 400 with its error text.
void BridgeServer::run_command(const httplib::Request& req, httplib::Response& res) {
  util::json::RepeatedKeys repeated;
  auto payload = body_object(req, &repeated);
  if (!payload) return answer_error(res, 400, payload.error());
  auto streamed = std::make_shared<command_layer::StreamedSlot>();
  auto reply = dispatcher_.call(req.matches[1].str(), std::move(*payload), std::move(repeated), streamed);
  if (reply && streamed->answer) {
    res.status = 200;
    return stream_json(res, std::move(streamed->answer), dispatcher_.command_pool());
  }
  answer_reply(res, std::move(reply), dispatcher_.command_pool());
}

// POST /shell/<call>: what the page asks of its host; 404 for no such call.
void BridgeServer::host_call(const httplib::Request& req, httplib::Response& res) {
  auto payload = body_object(req);
  if (!payload) return answer_error(res, 400, payload.error());
  const std::string call = req.matches[1].str();
  auto reply = answer_host_call(call, *payload);
  if (!reply) return answer_error(res, 404, fmt::format("unknown shell call {}", call));
  answer_reply(res, std::move(*reply), dispatcher_.command_pool());
}

namespace {

struct TypedPath {
  std::string path;  // normalised
  bool exists;
};

// A path typed into the page's path field: absolute, without NUL, in its
// normalised form, and whether something is there already.
std::expected<TypedPath, std::string> prompt_answer(const Json& payload) {
  auto it = payload.find("path");
  if (it == payload.end() || !it->is_string()) return std::unexpected(std::string("missing path"));
  const std::string& text = it->get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos) return std::unexpected(std::string("the path holds a NUL character"));
  if (text.empty() || text.front() != '/')
    return std::unexpected(fmt::format("Enter a full path starting with \"/\" (got {})", util::quoted(text)));
  TypedPath out{command_layer::write_guard::lexical_normalize(text), false};
  struct stat st{};
  out.exists = ::lstat(out.path.c_str(), &st) == 0;
  return out;
}

}  // namespace

std::optional<command_layer::Reply> BridgeServer::answer_host_call(std::string_view call, const Json& payload) {
  using command_layer::write_guard::Pick;
  // What the user picked may be read even outside the trusted folders, a
  // filter or workspace file in later runs too.
  auto recorded = [this](command_layer::Reply reply, Pick kind) {
    if (!reply) return reply;
    command_layer::write_guard::vouched_of(dispatcher_.state()).record_dialog_answer(*reply, kind);
    auto& chosen = command_layer::chosen_files::chosen_files_of(dispatcher_.state());
    auto keep = [&](const std::string& path) {
      if (auto warning = chosen.remember(path)) std::fprintf(stderr, "[chosen-files] %s\n", warning->c_str());
    };
    if (reply->is_string()) keep(reply->get_ref<const std::string&>());
    if (reply->is_array())
      for (const auto& p : *reply)
        if (p.is_string()) keep(p.get_ref<const std::string&>());
    return reply;
  };
  if (call == "app_version") return Json(context_.identity.version);
  if (call == "app_name") return Json(context_.identity.product_name);
  if (call == "has_dialogs") return Json(services().has_dialogs());
  if (call == "dialog_open") return recorded(services().open_dialog(payload), Pick::Open);
  if (call == "dialog_save") return recorded(services().save_dialog(payload), Pick::Save);
  if (call == "dialog_prompt") {
    // The path the user typed into the page's own field, in a host without
    // native dialogs only: where there is one, only its answer counts.
    if (services().has_dialogs())
      return command_layer::Reply(std::unexpected(std::string("this host answers with its own file dialog")));
    auto typed = prompt_answer(payload);
    if (!typed) return command_layer::Reply(std::unexpected(typed.error()));
    const bool save = payload.contains("save") && payload["save"].is_boolean() && payload["save"].get<bool>();
    recorded(Json(typed->path), save ? Pick::Save : Pick::Open);
    Json out = Json::object();
    out["path"] = typed->path;
    out["exists"] = typed->exists;
    return out;
  }
  if (call == "close_handler") {
    auto it = payload.find("enabled");
    services().set_close_handler(it != payload.end() && it->is_boolean() && it->get<bool>());
    return Json(nullptr);
  }
  return std::nullopt;
}

// Every other GET: the embedded interface file, pages with the policy.
void BridgeServer::serve_file(const httplib::Request& req, httplib::Response& res) {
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
  res.set_header("Vary", "Accept-Encoding");
  if (accepts_brotli(req) && !served->compressed.empty()) {
    res.set_header("Content-Encoding", "br");
    return send_as_is(res, std::string(served->compressed), served->content_type);
  }
  send_as_is(res, std::move(served->bytes), served->content_type);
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
