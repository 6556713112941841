#include "command_layer/command_lanes.hpp"

#include <algorithm>

#include "command_layer/runtime.hpp"

namespace command_layer {

using util::thread_pool::ThreadPool;

CommandLanes::CommandLanes(std::shared_ptr<ThreadPool> cpu_pool, std::size_t quick_threads, std::size_t caller_threads)
    : cpu(std::move(cpu_pool)),
      quick(std::make_shared<ThreadPool>(std::max<std::size_t>(1, quick_threads), "quick-command")),
      callers(std::make_shared<ThreadPool>(std::max(caller_threads, cpu->bound()), "long-command")) {}

bool CommandLanes::on_worker_thread() const {
  return quick->on_worker_thread() || callers->on_worker_thread() || cpu->on_worker_thread();
}

std::size_t CommandLanes::command_threads() const { return quick->bound() + callers->bound(); }

std::shared_ptr<CommandLanes> CommandLanes::standalone() {
  return std::make_shared<CommandLanes>(std::make_shared<ThreadPool>(runtime::async_pool_bound(), "cpu-pool"));
}

std::size_t command_threads(const SharedState& state) {
  if (const auto* lanes = state.find<CommandLanes>()) return lanes->command_threads();
  return CommandLanes::kQuickThreads + std::max(CommandLanes::kMinCallerThreads, runtime::async_pool_bound());
}

void CommandLanes::close() {
  quick->close();
  callers->close();
}

void CommandLanes::shutdown() {
  close();
  quick->shutdown();
  callers->shutdown();
  cpu->shutdown();
}

}  // namespace command_layer
