// The threads that commands run on, owned by the shared state and handed to
// the registry, the bridge and the agent server, so that what may wait for
// what is seen here: the CPU pool runs only the parts of split jobs (its
// fork-join, where the caller runs every part no worker began); short
// asynchronous commands have a lane of their own beside it; each long one
// (a run, a report, an export, a PDF) is started on a caller thread of its
// own and offers its parts to the CPU pool, so it begins at once and shares
// the cores with a run already going instead of queueing behind its parts.
#pragma once

#include <cstddef>
#include <memory>

#include "command_layer/shared_state.hpp"
#include "util/thread_pool.hpp"

namespace command_layer {

struct CommandLanes {
  // Threads of the quick lane: enough for a few files opened at once.
  static constexpr std::size_t kQuickThreads = 4;
  // Caller threads at least: so many long commands begin at once even under
  // a small `-threads` setting (the bridge keeps a worker for each).
  static constexpr std::size_t kMinCallerThreads = 8;

  // The CPU pool given; the lanes made beside it (`callers` at least
  // kMinCallerThreads, and at least as many as the CPU pool's bound).
  explicit CommandLanes(std::shared_ptr<util::thread_pool::ThreadPool> cpu_pool,
                        std::size_t quick_threads = kQuickThreads, std::size_t caller_threads = kMinCallerThreads);

  // The parts of split jobs, offered by their callers.
  std::shared_ptr<util::thread_pool::ThreadPool> cpu;
  // Short asynchronous commands (opening a file).
  std::shared_ptr<util::thread_pool::ThreadPool> quick;
  // Long asynchronous commands, each the caller of its own fork-join; last,
  // so that it is joined first when the lanes go.
  std::shared_ptr<util::thread_pool::ThreadPool> callers;

  // Whether this thread is a worker of any of them: a command called from
  // one runs there (it never waits for a task queued behind its own).
  bool on_worker_thread() const;
  // Threads that can each be running a command at once, beside the
  // dispatcher's.
  std::size_t command_threads() const;
  // Lanes beside a CPU pool of their own (a registry whose shared state
  // holds none).
  static std::shared_ptr<CommandLanes> standalone();
  // Queued commands dropped (they answer "the program is shutting down").
  void close();
  // close(), then every lane's threads joined, the callers before the pool
  // their parts are offered to.
  void shutdown();
};

// The command threads of the state's lanes, or of standalone ones where it
// holds none.
std::size_t command_threads(const SharedState& state);

}  // namespace command_layer
