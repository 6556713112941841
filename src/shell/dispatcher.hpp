// The one thread that serves synchronous commands one at a time, in the
// order they arrive; asynchronous commands are handed from it to the
// command lanes. Callers on any thread (the bridge's HTTP threads, the
// automation bridge) wait here for the answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "command_layer/command_registry.hpp"

namespace shell {

class Dispatcher {
 public:
  explicit Dispatcher(command_layer::CommandRegistry& registry);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Answers once the command has answered; an unknown name answers
  // "Command {} not found".
  // `repeated` lists the keys that the payload's text gave twice.
  // `streamed`: where the command may leave an answer sent as it renders.
  std::future<command_layer::Reply> submit(std::string name, command_layer::Json payload,
                                           util::json::RepeatedKeys repeated = {},
                                           std::shared_ptr<command_layer::StreamedSlot> streamed = nullptr);
  // The shared state of the commands it serves.
  command_layer::SharedState& state() { return registry_.state(); }
  // The CPU pool of those commands' lanes.
  const std::shared_ptr<util::thread_pool::ThreadPool>& command_pool() const { return registry_.cpu_pool_of_lanes(); }

  command_layer::Reply call(std::string name, command_layer::Json payload, util::json::RepeatedKeys repeated = {},
                            std::shared_ptr<command_layer::StreamedSlot> streamed = nullptr) {
    return submit(std::move(name), std::move(payload), std::move(repeated), std::move(streamed)).get();
  }

 private:
  struct Job {
    std::string name;
    command_layer::Json payload;
    util::json::RepeatedKeys repeated;
    std::shared_ptr<std::promise<command_layer::Reply>> promise;
    std::shared_ptr<command_layer::StreamedSlot> streamed;
  };
  void loop();

  command_layer::CommandRegistry& registry_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace shell
