/*
 * Answers JSON-RPC messages posted to /mcp and turns tool calls into interface commands, requests
 * to the page or a screenshot. A request passes the header checks, is parsed, goes to `handle` by
 * method and, for tools/call, on to `call_tool` by tool name. `attach` has to come before `start`,
 * because `start` and the page tools use the page link it creates. Tool calls are refused until
 * `granted_` is set, while the other methods answer before that. The HTTP server listens on a
 * thread of its own, which the destructor stops and joins.
 */
#include "shell/automation/automation_bridge.hpp"
#include "util/json_depth.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "command_layer/written_json.hpp"
#include "shell/bridge_token.hpp"
#include "util/atomic_fs.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace shell::automation {

using Json = command_layer::Json;

namespace {

// The limit handed to the page link with every page request. `call_tool` waits for that reply, so
// the HTTP answer is held back as long.
constexpr auto kPageTimeout = std::chrono::seconds(30);

std::string base64(const std::string& bytes) {
  // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a closing
  // NUL, hence the extra one. 5 bytes reserve 4 * 2 + 1 = 9; the call returns 8, and the resize
  // drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

// Wraps a value as a tool result holding one text item. Text found by `written_json_text` is used
// as it stands, a string goes out without JSON quotes, and other values are dumped on one line
// with invalid UTF-8 replaced, since the default dump would throw on it.
Json text_result(const Json& value, bool error = false) {
  const auto* written = command_layer::written_json_text(value);
  std::string text = written                ? std::string(written->begin(), written->end())
                     : value.is_string() ? value.get<std::string>()
                                         : value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json{{"content", Json::array({Json{{"type", "text"}, {"text", text}}})}, {"isError", error}};
}

// A braced {"name"} passed as `required` arrives as the array ["name"]; left out, the schema
// requires nothing.
Json schema(Json properties, Json required = Json::array()) {
  return Json{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// The names must match those `call_tool` compares with: a tool added only here would be offered to
// clients and then answer "unknown tool".
Json tool_list() {
  return Json::array({
      Json{{"name", "invoke_command"},
           {"description", "Calls an interface command with one object of camelCase arguments and answers its JSON result."},
           {"inputSchema", schema({{"name", {{"type", "string"}}}, {"args", {{"type", "object"}}}}, {"name"})}},
      Json{{"name", "eval_script"},
           {"description", "Runs JavaScript in the page's global scope and answers its value as JSON (promises are awaited)."},
           {"inputSchema", schema({{"script", {{"type", "string"}}}}, {"script"})}},
      Json{{"name", "list_controls"},
           {"description", "Lists the page's registered test controls: id, label, kind, disabled."},
           {"inputSchema", schema(Json::object())}},
      Json{{"name", "invoke_control"},
           {"description", "Invokes a registered test control by id, with an optional value."},
           {"inputSchema", schema({{"id", {{"type", "string"}}}, {"value", Json::object()}}, {"id"})}},
      Json{{"name", "screenshot"},
           {"description", "Takes a PNG screenshot of the window's page."},
           {"inputSchema", schema(Json::object())}},
      Json{{"name", "page_status"},
           {"description", "Tells whether the page is connected to the automation bridge, with its title and address."},
           {"inputSchema", schema(Json::object())}},
  });
}

// For failures of the protocol itself, such as an unknown method. A tool that fails answers an
// ordinary result with `isError` true instead, so clients have to look at both.
Json rpc_error(const Json& id, int code, std::string message) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

// Every request passes here before it is routed, and is refused in this
// order: a Host other than 127.0.0.1 or localhost on the endpoint's port
// (403), an Origin off the loopback when one is sent (403), a missing or
// wrong automation token (401). Answers whether it was refused; the
// refusal is then in `res`.
bool refused(const httplib::Request& req, httplib::Response& res, std::uint16_t port, std::string_view token) {
  auto refuse = [&](int status, const char* text) {
    res.status = status;
    res.set_content(Json{{"error", text}}.dump(), "application/json");
    return true;
  };
  const std::string host = req.get_header_value("Host");
  // The whole header has to match, port included: on port 9000 "localhost:9000" passes, while
  // "localhost" alone does not. A page that reached this port under another host name would send
  // that name and be refused.
  if (host != fmt::format("127.0.0.1:{}", port) && host != fmt::format("localhost:{}", port))
    return refuse(403, "foreign Host");
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (!origin.starts_with("http://127.0.0.1:") && !origin.starts_with("http://localhost:"))
      return refuse(403, "foreign Origin");
  }
  const std::string auth = req.get_header_value("Authorization");
  // "Bearer " is 7 characters long, and the prefix test comes first so that `substr` never starts
  // past the end of a short header.
  if (!auth.starts_with("Bearer ") || !bridge_token::equal(std::string_view(auth).substr(7), token)) {
    res.set_header("WWW-Authenticate", "Bearer");
    return refuse(401, "missing or invalid automation token");
  }
  return false;
}

// POST /mcp: one JSON-RPC message; a notification answers 202 and no body.
void answer_mcp(AutomationBridge& bridge, const httplib::Request& req, httplib::Response& res) {
  auto parsed = util::json::parse_limited<Json>(req.body, "message");
  if (!parsed) {
    // No id could be read from the text, so the error carries a null one. The failure is told in
    // the body alone; the HTTP status is not set here.
    res.set_content(rpc_error(nullptr, -32700, "Parse error").dump(), "application/json");
    return;
  }
  Json answer = bridge.handle(*parsed);
  // `handle` answers null only for a message without an id, so null can stand for "nothing to
  // send".
  if (answer.is_null()) {
    res.status = 202;
    return;
  }
  res.set_content(answer.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

}  // namespace

// Derives three ports in a row from one: 9000 gives 9000, 9001 and 9002. The casts wrap at 65536,
// so `port` may be at most 65533 for all three to follow each other.
Config config_for_port(std::uint16_t port) {
  return Config{"127.0.0.1", port, static_cast<std::uint16_t>(port + 1), static_cast<std::uint16_t>(port + 2)};
}

std::string automation_token() {
  // An empty variable counts as unset, and a token is then generated.
  if (const char* t = std::getenv("SABLEMOOR_TEST_MODE_TOKEN"); t && *t) return t;
  return bridge_token::generate();
}

std::expected<std::string, std::string> publish_token(const std::string& token, std::uint16_t port) {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  std::filesystem::path dir = base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path(ec);
  // The port in the name keeps bridges on different ports from replacing each other's token file.
  auto path = dir / fmt::format("sablemoor-test-mode-{}.token", port);
  // Whole or not there, 0600 from the start, through the one door; a link
  // planted at the name is replaced, never followed.
  const util::atomic_fs::WriteOptions secret{.create_folders = false,
                                             .folders = util::atomic_fs::Folders::Resolve,
                                             .at_link = util::atomic_fs::AtLink::Replace,
                                             .mode_rule = util::atomic_fs::ModeRule::New,
                                             .mode = 0600};
  // The file ends in a newline that is not part of the token, so a reader has to strip it before
  // sending the token back.
  if (auto done = util::atomic_fs::write_file(path, token + "\n", secret); !done)
    return std::unexpected(fmt::format("{}: {}", path.string(), done.error().reason));
  return path.string();
}

AutomationBridge::AutomationBridge(Config config, std::string token)
    : config_(std::move(config)), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {}

AutomationBridge::~AutomationBridge() {
  // Stopping makes `listen_after_bind` return, without which the join would wait forever. The
  // thread uses `this`, so it has to end before the members go. It is not joinable when `start`
  // never ran or could not bind.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void AutomationBridge::attach(Dispatcher& dispatcher, std::string page_token, std::vector<std::string> page_origins,
                              std::function<std::expected<std::string, std::string>()> screenshot) {
  // Only the address is kept, so the dispatcher has to outlive the bridge's use of it.
  // `screenshot` may be an empty function; the screenshot tool then answers an error.
  dispatcher_ = &dispatcher;
  page_ = std::make_unique<PageLink>(std::move(page_token), std::move(page_origins));
  screenshot_ = std::move(screenshot);
}

// Expects `args` to be an object, which `handle` ensures. Every path answers a tool result, bad
// arguments and unknown names included, so the caller can wrap it as a success.
command_layer::Json AutomationBridge::call_tool(const std::string& name, const Json& args) {
  auto page_request = [&](Json msg) {
    auto r = page_->request(std::move(msg), kPageTimeout);
    return r ? text_result(*r) : text_result(Json(r.error()), true);
  };
  if (name == "invoke_command") {
    auto n = args.find("name");
    if (n == args.end() || !n->is_string()) return text_result(Json("invoke_command needs the string `name`"), true);
    // `contains` has to come before the subscript, because on a const value `[]` may not be used
    // with a missing key. Arguments that are missing or not an object become {}.
    Json payload = args.contains("args") && args["args"].is_object() ? args["args"] : Json::object();
    auto r = dispatcher_->call(n->get<std::string>(), std::move(payload));
    return r ? text_result(*r) : text_result(Json(r.error()), true);
  }
  if (name == "eval_script") {
    auto s = args.find("script");
    if (s == args.end() || !s->is_string()) return text_result(Json("eval_script needs the string `script`"), true);
    return page_request(Json{{"type", "eval"}, {"script", *s}});
  }
  if (name == "list_controls") return page_request(Json{{"type", "listControls"}});
  if (name == "invoke_control") {
    auto id = args.find("id");
    if (id == args.end() || !id->is_string()) return text_result(Json("invoke_control needs the string `id`"), true);
    // A control invoked without a value is sent an explicit null, so the message has the same
    // fields either way.
    return page_request(Json{{"type", "invokeControl"}, {"control", *id}, {"value", args.value("value", Json(nullptr))}});
  }
  if (name == "screenshot") {
    auto png = screenshot_ ? screenshot_() : std::expected<std::string, std::string>(std::unexpected(
                                                 std::string("screenshots need the window (SABLEMOOR_SHELL=window)")));
    if (!png) return text_result(Json(png.error()), true);
    return Json{{"content", Json::array({Json{{"type", "image"}, {"data", base64(*png)}, {"mimeType", "image/png"}}})},
                {"isError", false}};
  }
  if (name == "page_status") {
    Json page = page_->page();
    // With no page connected the value is null: `connected` is false and both texts are empty. The
    // `is_object` tests are needed because `value` throws on anything else.
    return text_result(Json{{"connected", !page.is_null()},
                            {"title", page.is_object() ? page.value("title", "") : ""},
                            {"href", page.is_object() ? page.value("href", "") : ""}});
  }
  return text_result(Json(fmt::format("unknown tool {}", name)), true);
}

command_layer::Json AutomationBridge::handle(const Json& message) {
  // The order of the tests matters: `value` throws on a non-object, and the subscript needs the
  // key to exist. A message that is no object, such as an array, is refused with a null id.
  if (!message.is_object() || message.value("jsonrpc", "") != "2.0" || !message.contains("method") ||
      !message["method"].is_string())
    return rpc_error(message.is_object() ? message.value("id", Json(nullptr)) : Json(nullptr), -32600, "Invalid Request");
  const std::string method = message["method"];
  // Returns before any method is looked at, so a tools/call without an id runs nothing. An id that
  // is present but null still counts as a request.
  if (!message.contains("id")) return nullptr;  // a notification
  const Json id = message["id"];
  const Json params = message.value("params", Json::object());
  auto ok = [&](Json result) { return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; };
  if (method == "initialize") {
    // Repeats the protocol version the client asked for and falls back to the fixed one only when
    // none was sent.
    return ok(Json{{"protocolVersion", params.value("protocolVersion", std::string("2025-03-26"))},
                   {"capabilities", {{"tools", Json::object()}}},
                   {"serverInfo", {{"name", "sablemoor-test-mode"}, {"version", "2.0.2"}}}});
  }
  if (method == "ping") return ok(Json::object());
  if (method == "tools/list") return ok(Json{{"tools", tool_list()}});
  if (method == "tools/call") {
    // Checked for tools/call alone, so a client can connect and list the tools while the grant is
    // still pending.
    if (!granted_.load()) return rpc_error(id, -32002, "the automation bridge has not been granted its permissions yet");
    auto name = params.find("name");
    if (name == params.end() || !name->is_string()) return rpc_error(id, -32602, "tools/call needs the string `name`");
    Json args = params.contains("arguments") && params["arguments"].is_object() ? params["arguments"] : Json::object();
    return ok(call_tool(*name, args));
  }
  return rpc_error(id, -32601, "Method not found");
}

void AutomationBridge::install_routes() {
  auto& s = *server_;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // `Handled` ends the request with what `refused` put in `res`; `Unhandled` lets routing go on.
    // Paths that have no route are checked as well.
    return refused(req, res, config_.mcp_port, token_) ? httplib::Server::HandlerResponse::Handled
                                                       : httplib::Server::HandlerResponse::Unhandled;
  });
  s.Post("/mcp", [this](const httplib::Request& req, httplib::Response& res) { answer_mcp(*this, req, res); });
  // Without this route a GET would answer 404, as if the endpoint did not exist, rather than
  // naming the method it takes.
  s.Get("/mcp", [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "POST");
  });
}

// Tries both listeners even when the first fails, so that one error text can name both problems,
// joined by "; ". An error does not undo the half that did start: the HTTP thread then runs on
// until the destructor.
std::expected<void, std::string> AutomationBridge::start() {
  install_routes();
  std::string problems;
  // Binding on the calling thread lets a taken port be reported from here. Only the listening,
  // which blocks until the server is stopped, moves to the thread.
  if (!server_->bind_to_port(config_.bind_address, config_.mcp_port)) {
    problems = fmt::format("could not listen on {}:{}: {}", config_.bind_address, config_.mcp_port, util::os_error(errno));
  } else {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  if (auto r = page_->start(config_.ws_port); !r) problems += (problems.empty() ? "" : "; ") + r.error();
  if (!problems.empty()) return std::unexpected(problems);
  return {};
}

}  // namespace shell::automation
