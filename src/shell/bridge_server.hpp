// The loopback bridge between the page and the back end: POST /ipc/<command>
// runs a command, GET /ipc/events streams events, /shell/<call> reaches the
// page's host, and every other GET serves the embedded interface files.
// Requests must name our own Host; bridge calls also need our Origin (when
// one is sent) and the launch's token.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/app_context.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"
#include "shell/host_services.hpp"

namespace httplib {
struct Request;
struct Response;
}
namespace http_gate {
class GatedServer;
}

namespace shell {

class BridgeServer {
 public:
  // Event streams open at once; more are answered 503.
  static constexpr std::size_t kMaxEventStreams = 16;

  BridgeServer(const AppContext& context, Dispatcher& dispatcher, EventHub& events, std::string token);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and serves on a thread of its
  // own. Answers the bound port.
  std::expected<std::uint16_t, std::string> start(std::uint16_t port);
  void stop();

  void set_host_services(HostServices* services) { services_.store(services); }

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // http://127.0.0.1:<port>/#token=<token>
  std::string page_url() const;
  std::string origin() const;

 private:
  friend struct BridgeRoutes;
  void install_routes();
  HostServices& services();

  // The routes' handlers (the table is in install_routes).
  void stream_events(const httplib::Request& req, httplib::Response& res);
  void run_command(const httplib::Request& req, httplib::Response& res);
  void host_call(const httplib::Request& req, httplib::Response& res);
  void serve_file(const httplib::Request& req, httplib::Response& res);
  // The answer of the host call `call`, or nothing when there is no such call.
  std::optional<command_layer::Reply> answer_host_call(std::string_view call, const command_layer::Json& payload);

  const AppContext& context_;
  Dispatcher& dispatcher_;
  EventHub& events_;
  std::string token_;
  std::string html_policy_;
  std::unique_ptr<http_gate::GatedServer> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  NoWindowServices no_window_;
  std::atomic<HostServices*> services_{nullptr};
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_streams_{0};
};

}  // namespace shell
