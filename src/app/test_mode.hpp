// Test mode: the port of `-enable_test_mode=<port>`, kept in the shared
// state, and the `test_mode_status` command. (The page's policy relaxation for the
// automation bridge lives with the policy, in shell/csp.)
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "app/test_mode_port.hpp"
#include "command_layer/command_registry.hpp"

namespace app::test_mode {

// A set-once cell: the first `set` wins, later ones are ignored; reading
// before it is set gives no port.
class PortCell {
 public:
  bool set(std::optional<std::uint16_t> port);
  std::optional<std::uint16_t> get() const;

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::optional<std::uint16_t> port_;
};

void register_test_mode_commands(command_layer::CommandRegistry& registry);

}  // namespace app::test_mode
