// The automation bridge of test mode: an MCP endpoint (JSON-RPC 2.0 over
// HTTP POST at /mcp on the test port) whose tools call interface commands,
// run script in the page, list and invoke the page's test controls and take
// screenshots; the page itself is reached through the WebSocket on the next
// port. Loopback only; every MCP request needs the automation token.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "shell/automation/page_link.hpp"
#include "shell/dispatcher.hpp"

namespace httplib {
class Server;
}

namespace shell::automation {

struct Config {
  std::string bind_address = "127.0.0.1";
  std::uint16_t mcp_port = 0;  // the MCP endpoint, path "/mcp"
  std::uint16_t ws_port = 0;   // the page's WebSocket
  std::uint16_t ws_port_end = 0;  // end of the WebSocket span, excluded
};

Config config_for_port(std::uint16_t port);

// The token a test presents: SABLEMOOR_TEST_MODE_TOKEN when set, else a
// fresh one that `publish_token` writes to a file only this user can read.
std::string automation_token();
std::expected<std::string, std::string> publish_token(const std::string& token, std::uint16_t port);

class AutomationBridge {
 public:
  AutomationBridge(Config config, std::string token);
  ~AutomationBridge();

  // Attaches what the tools work with once the application is built.
  void attach(Dispatcher& dispatcher, std::string page_token, std::vector<std::string> page_origins,
              std::function<std::expected<std::string, std::string>()> screenshot);
  // Opens both ports; answers what could not be opened.
  std::expected<void, std::string> start();
  // The set-up hook's grant: until then the endpoint refuses tool calls.
  void grant() { granted_.store(true); }
  const std::string& token() const { return token_; }

  // One JSON-RPC message in, its answer out (null for a notification).
  command_layer::Json handle(const command_layer::Json& message);

 private:
  void install_routes();
  command_layer::Json call_tool(const std::string& name, const command_layer::Json& args);

  Config config_;
  std::string token_;
  Dispatcher* dispatcher_ = nullptr;
  std::unique_ptr<PageLink> page_;
  std::function<std::expected<std::string, std::string>()> screenshot_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> granted_{false};
};

}  // namespace shell::automation
