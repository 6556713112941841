/*
 * Copies each event into a bounded queue per subscriber, from which next hands out frames. Where
 * both locks are held, the hub's is taken before the subscription's; unsubscribe releases the
 * subscription's lock before taking the hub's, which keeps that order intact.
 */
#include "shell/event_hub.hpp"

namespace shell {

std::string EventHub::frame(std::string_view name, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json msg;
  msg["event"] = name;
  msg["payload"] = payload;
  // The replace handler substitutes invalid UTF-8, where the default would throw. dump escapes
  // line breaks inside strings, so the message stays on one data line.
  return "data: " + msg.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n\n";
}

void EventHub::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  std::string f = frame(name, payload);
  std::lock_guard lock(mutex_);
  for (auto& s : subs_) {
    {
      std::lock_guard slock(s->mutex_);
      if (s->closed_) continue;
      // A reader that falls kMaxQueued frames behind is closed and loses its backlog, so emit
      // never waits for it.
      if (s->frames_.size() >= kMaxQueued) {
        s->closed_ = true;
        s->frames_.clear();
      } else {
        s->frames_.push_back(f);
      }
    }
    s->ready_.notify_all();
  }
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto s = std::make_shared<Subscription>();
  std::lock_guard lock(mutex_);
  subs_.insert(s);
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& s) {
  {
    std::lock_guard slock(s->mutex_);
    s->closed_ = true;
  }
  s->ready_.notify_all();
  std::lock_guard lock(mutex_);
  subs_.erase(s);
}

void EventHub::close_all() {
  std::lock_guard lock(mutex_);
  for (auto& s : subs_) {
    {
      std::lock_guard slock(s->mutex_);
      s->closed_ = true;
    }
    s->ready_.notify_all();
  }
}

std::size_t EventHub::subscriber_count() const {
  std::lock_guard lock(mutex_);
  return subs_.size();
}

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [this] { return closed_ || !frames_.empty(); });
  // An empty result means a timeout or a closed subscription, which closed() tells apart. Frames
  // still queued at closing are not handed out.
  if (closed_ || frames_.empty()) return std::nullopt;
  std::string f = std::move(frames_.front());
  frames_.pop_front();
  return f;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace shell
