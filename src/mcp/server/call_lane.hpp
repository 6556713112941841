// A lane of tool calls shared by the agent server's clients. Each client's
// calls wait in a queue of their own; a free thread takes the next call of
// the client with the fewest calls running (the one that queued first among
// equals), and no client runs more than its share at once. So one client's
// calls, however many and however long, leave threads to the others. A
// call whose stop flag is set before it starts (its client has gone) is
// dropped without running.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "util/thread_pool.hpp"

namespace mcp::server {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

class CallLane {
 public:
  // `threads` run calls; one client runs at most `share` of them at once
  // (at least one, at most `threads`).
  CallLane(std::size_t threads, std::size_t share, std::string name);
  CallLane(const CallLane&) = delete;
  CallLane& operator=(const CallLane&) = delete;

  // Queues `task` for `client`; false once the lane has been shut down.
  bool run(const std::string& client, StopFlag stop, std::function<void()> task);

  // Calls of `client` running now and waiting.
  std::size_t running(const std::string& client) const;
  std::size_t queued(const std::string& client) const;

 private:
  struct Call {
    StopFlag stop;
    std::function<void()> task;
    std::uint64_t order = 0;
  };
  struct Client {
    std::deque<Call> queue;
    std::size_t running = 0;
  };

  // Starts queued calls while a thread is free. Called with mutex_ held.
  void start_next();
  void finished(const std::string& client);

  const std::size_t threads_;
  const std::size_t share_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Client> clients_;  // those with calls queued or running
  std::size_t running_ = 0;
  std::uint64_t next_order_ = 0;
  bool closed_ = false;
  util::thread_pool::ThreadPool pool_;
};

}  // namespace mcp::server
