/*
 * run() queues a call and start_next() hands it to the pool; when it ends, finished() frees its
 * slot and calls start_next() again, so no dispatcher thread is needed. The queues and counters
 * are shared by these methods under mutex_.
 */
#include "mcp/server/call_lane.hpp"

#include <algorithm>

namespace mcp::server {

namespace {

// A null flag means the call can't be stopped.
bool stopped(const StopFlag& stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

// A share of 0 becomes 1, and a share of 9 with 4 threads becomes 4.
CallLane::CallLane(std::size_t threads, std::size_t share, std::string name)
    : threads_(std::max<std::size_t>(threads, 1)),
      share_(std::clamp<std::size_t>(share, 1, std::max<std::size_t>(threads, 1))),
      pool_(threads_, std::move(name)) {}

bool CallLane::run(const std::string& client, StopFlag stop, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  clients_[client].queue.push_back(Call{std::move(stop), std::move(task), next_order_++});
  start_next();
  return true;
}

std::size_t CallLane::running(const std::string& client) const {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client);
  return it == clients_.end() ? 0 : it->second.running;
}

std::size_t CallLane::queued(const std::string& client) const {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client);
  return it == clients_.end() ? 0 : it->second.queue.size();
}

void CallLane::start_next() {
  while (running_ < threads_ && !closed_) {
    // The client below its share with the fewest calls running, the one
    // whose first waiting call came first among equals; calls stopped
    // while they waited leave the queue unrun.
    auto chosen = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end();) {
      Client& c = it->second;
      while (!c.queue.empty() && stopped(c.queue.front().stop)) c.queue.pop_front();
      // Idle clients are erased so the map doesn't grow with every id seen; erasing leaves
      // `chosen` valid, since only the erased iterator is invalidated.
      if (c.queue.empty() && c.running == 0) {
        it = clients_.erase(it);
        continue;
      }
      if (!c.queue.empty() && c.running < share_ &&
          (chosen == clients_.end() || c.running < chosen->second.running ||
           (c.running == chosen->second.running && c.queue.front().order < chosen->second.queue.front().order)))
        chosen = it;
      ++it;
    }
    if (chosen == clients_.end()) return;
    Client& client = chosen->second;
    std::function<void()> run = std::move(client.queue.front().task);
    client.queue.pop_front();
    // Counted before the submit, so finished() always has a slot to give back.
    ++client.running;
    ++running_;
    auto task = [this, id = chosen->first, run = std::move(run)] {
      // The destructor returns the slot even if run() throws. `id` refers to the copy held by the
      // task itself.
      struct Done {
        CallLane* lane;
        const std::string& id;
        ~Done() { lane->finished(id); }
      } done{this, id};
      run();
    };
    // A pool that has been shut down takes no more: the lane closes.
    if (!pool_.submit(std::move(task))) {
      // The task will not run, so finished() won't be called and the counts are undone here.
      // Setting closed_ ends the loop and makes later run() calls return false.
      --client.running;
      --running_;
      closed_ = true;
    }
  }
}

void CallLane::finished(const std::string& client) {
  std::lock_guard lock(mutex_);
  --running_;
  if (auto it = clients_.find(client); it != clients_.end()) --it->second.running;
  start_next();
}

}  // namespace mcp::server
