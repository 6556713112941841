// For tests only: an event sink that keeps every event, so that a test can
// assert what a command emitted.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "command_layer/events.hpp"

namespace command_layer {

class RecordingEventSink : public EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace command_layer
