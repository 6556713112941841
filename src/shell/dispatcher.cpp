/*
 * Feeds commands to the registry from one worker thread. submit queues a job with a promise and
 * returns its future; loop takes jobs from the front, and the registry's reply callback fulfils
 * the promise. The mutex guards both the queue and the stopping flag.
 */
#include "shell/dispatcher.hpp"

#include <pthread.h>

namespace shell {

Dispatcher::Dispatcher(command_layer::CommandRegistry& registry) : registry_(registry) {
  thread_ = std::thread([this] { loop(); });
  pthread_setname_np(thread_.native_handle(), "dispatcher");
}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::future<command_layer::Reply> Dispatcher::submit(std::string name, command_layer::Json payload,
                                                     util::json::RepeatedKeys repeated,
                                                     std::shared_ptr<command_layer::StreamedSlot> streamed) {
  auto promise = std::make_shared<std::promise<command_layer::Reply>>();
  auto future = promise->get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      promise->set_value(std::unexpected(std::string("the program is shutting down")));
      return future;
    }
    jobs_.push_back({std::move(name), std::move(payload), std::move(repeated), std::move(promise), std::move(streamed)});
  }
  wake_.notify_one();
  return future;
}

void Dispatcher::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end the thread: jobs queued before the flag was set are still
      // dispatched, and the destructor's join waits for that.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The callback shares ownership of the promise, so a reply may come after this job has gone
    // out of scope.
    auto promise = job.promise;
    bool known = registry_.dispatch(
        job.name, std::move(job.payload), [promise](command_layer::Reply r) { promise->set_value(std::move(r)); },
        std::move(job.repeated), std::move(job.streamed));
    if (!known) promise->set_value(std::unexpected(command_layer::not_found(job.name)));
  }
}

}  // namespace shell
