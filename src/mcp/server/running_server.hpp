// One serving agent server: the router bound to 127.0.0.1 and the port,
// served on a thread of its own. Binding happens before anything runs, so a
// taken port is an error with the system's reason; stopping ends every
// event stream, frees the port and gives requests in flight a bounded time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mcp/state.hpp"

namespace httplib {
class Server;
}

namespace mcp::server {

class RunningServer {
 public:
  // Binds and serves. `ended_by_itself` runs on the serving thread when
  // serving ends without a stop.
  static std::expected<std::shared_ptr<RunningServer>, std::string> start(McpState state,
                                                                          std::function<void()> ended_by_itself);
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  // Closes every client queue, stops accepting (the port is free when this
  // returns) and waits at most `grace` for the requests in flight; those
  // still running after it finish on their own.
  void stop(std::chrono::milliseconds grace);

  bool ended() const;

 private:
  explicit RunningServer(McpState state);
  void serve(std::shared_ptr<RunningServer> self, std::function<void()> ended_by_itself);

  McpState state_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  bool stop_requested_ = false;
};

}  // namespace mcp::server
