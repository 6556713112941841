#include "shell/dispatcher.hpp"

#include <pthread.h>

namespace shell {

Dispatcher::Dispatcher(app::CommandRegistry& registry) : registry_(registry) {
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

std::future<app::Reply> Dispatcher::submit(std::string name, app::Json payload) {
  auto promise = std::make_shared<std::promise<app::Reply>>();
  auto future = promise->get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      promise->set_value(std::unexpected(std::string("the program is shutting down")));
      return future;
    }
    jobs_.push_back({std::move(name), std::move(payload), std::move(promise)});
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
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    auto promise = job.promise;
    bool known = registry_.dispatch(job.name, std::move(job.payload),
                                    [promise](app::Reply r) { promise->set_value(std::move(r)); });
    if (!known) promise->set_value(std::unexpected(app::not_found(job.name)));
  }
}

}  // namespace shell
