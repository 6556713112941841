// The bridge's event sink: every `emit` goes, as one server-sent-event
// frame `data: {"event": ..., "payload": ...}`, to each open event stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "command_layer/events.hpp"

namespace shell {

class EventHub : public command_layer::EventSink {
 public:
  class Subscription {
   public:
    // The next frame, or nothing when `wait` passed without one (or the
    // subscription was closed: see `closed`).
    std::optional<std::string> next(std::chrono::milliseconds wait);
    bool closed() const;

   private:
    friend class EventHub;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> frames_;
    bool closed_ = false;
  };

  // A stream that falls this far behind is closed (the page reconnects).
  static constexpr std::size_t kMaxQueued = 10000;

  void emit(std::string_view name, const nlohmann::ordered_json& payload) override;
  std::shared_ptr<Subscription> subscribe();
  void unsubscribe(const std::shared_ptr<Subscription>& s);
  void close_all();
  std::size_t subscriber_count() const;

  static std::string frame(std::string_view name, const nlohmann::ordered_json& payload);

 private:
  mutable std::mutex mutex_;
  std::set<std::shared_ptr<Subscription>> subs_;
};

}  // namespace shell
