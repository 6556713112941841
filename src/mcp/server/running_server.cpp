/*
 * Binds the port on the caller's thread and then serves on a thread that holds a shared reference
 * to the object, so the server outlives callers that drop theirs. `serve` and `stop` meet through
 * `ended_` and `stop_requested_`, both guarded by `mutex_`: `serve` records the end and wakes
 * `stop`, which waits for it no longer than its grace time. `start` is the way in, since the
 * constructor alone neither binds nor serves.
 */
#include "mcp/server/running_server.hpp"

#include <httplib.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "mcp/server/router.hpp"
#include "util/os_error.hpp"

namespace mcp::server {

namespace {
constexpr auto kStartedWithin = std::chrono::seconds(2);
}

RunningServer::RunningServer(McpState state) : state_(state), http_(build_router(std::move(state))) {}

RunningServer::~RunningServer() {
  if (!thread_.joinable()) return;
  // The serving thread drops the last reference when nobody waits for it.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

std::expected<std::shared_ptr<RunningServer>, std::string> RunningServer::start(
    McpState state, std::function<void()> ended_by_itself) {
  const std::uint16_t port = state.port;
  std::shared_ptr<RunningServer> run(new RunningServer(std::move(state)));
  // Cleared first, so that a value left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  if (!run->http_->bind_to_port("127.0.0.1", port)) {
    int err = errno;
    std::string reason = err ? util::os_error(err) : std::string("the address cannot be used");
    std::fprintf(stderr, "[MCP] bind failed: %s\n", reason.c_str());
    std::fflush(stderr);
    return std::unexpected(fmt::format("could not listen on 127.0.0.1:{}: {}", port, reason));
  }
  run->thread_ = std::thread(&RunningServer::serve, run.get(), run, std::move(ended_by_itself));
  // A stop must find the server running, or it would not reach it.
  const auto deadline = std::chrono::steady_clock::now() + kStartedWithin;
  while (!run->http_->is_running() && !run->ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return run;
}

void RunningServer::serve(std::shared_ptr<RunningServer> self, std::function<void()> ended_by_itself) {
  http_->listen_after_bind();
  std::fprintf(stderr, "[MCP] server stopped.\n");
  std::fflush(stderr);
  bool requested;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    // Read under the lock that sets `ended_`, so a stop already requested keeps the callback from
    // running.
    requested = stop_requested_;
  }
  ended_cv_.notify_all();
  // Called without the lock, so the callback may itself use `ended` or `stop`.
  if (!requested && ended_by_itself) ended_by_itself();
  // This may destroy the object, so no member may be touched after it.
  self.reset();
}

bool RunningServer::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

void RunningServer::stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return;
    stop_requested_ = true;
  }
  state_.close_all_clients();
  http_->stop();
  std::unique_lock lock(mutex_);
  bool done = ended_cv_.wait_for(lock, grace, [&] { return ended_; });
  lock.unlock();
  // After a grace time that ran out the thread stays unjoined, and the destructor deals with it.
  if (done && thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace mcp::server
