/*
 * Hands payloads from pushing threads to a reader in pop under one mutex. bytes_ is kept equal to
 * the summed text sizes of items_ and does not exceed max_bytes_. Closing is final: nothing sets
 * closed_ back.
 */
#include "mcp/client_queue.hpp"

#include <algorithm>

namespace mcp {

bool ClientQueue::push(SsePayload payload) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Subtracting avoids an overflowing sum, and bytes_ <= max_bytes_ keeps the difference from
    // wrapping; with 10 bytes allowed and 7 queued, 3 more fit and 4 close the queue.
    if (items_.size() >= max_items_ || payload.text.size() > max_bytes_ - bytes_) {
      closed_ = true;
      items_.clear();
      bytes_ = 0;
    } else {
      bytes_ += payload.text.size();
      items_.push_back(std::move(payload));
      wake_.notify_one();
      return true;
    }
  }
  wake_.notify_all();
  return false;
}

void ClientQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    bytes_ = 0;
  }
  wake_.notify_all();
}

bool ClientQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

ClientQueue::Next ClientQueue::pop(std::chrono::milliseconds quiet, const std::function<bool()>& still_wanted,
                                   std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + quiet;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return {Outcome::Closed, std::nullopt};
    if (!items_.empty()) {
      SsePayload next = std::move(items_.front());
      items_.pop_front();
      bytes_ -= next.text.size();
      return {Outcome::Payload, std::move(next)};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return {Outcome::Quiet, std::nullopt};
    const auto until = still_wanted ? std::min(deadline, now + poll) : deadline;
    wake_.wait_until(lock, until, [&] { return closed_ || !items_.empty(); });
    if (still_wanted && !closed_ && items_.empty() && std::chrono::steady_clock::now() < deadline) {
      // Unlocked so that the callback does not hold up push and close; the loop then looks at
      // closed_ and items_ afresh.
      lock.unlock();
      bool wanted = still_wanted();
      lock.lock();
      if (!wanted) return {Outcome::Closed, std::nullopt};
    }
  }
}

}  // namespace mcp
