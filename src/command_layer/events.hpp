// Events from the back end to the interface. The shell's bridge installs the
// sink that reaches the page; until then events go nowhere (tests record
// them, see events_testing.hpp).
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace command_layer {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

class NullEventSink : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace command_layer
