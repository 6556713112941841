#include "app/test_mode.hpp"

namespace app::test_mode {

bool PortCell::set(std::optional<std::uint16_t> port) {
  std::lock_guard lock(mutex_);
  if (set_) return false;
  set_ = true;
  port_ = port;
  return true;
}

std::optional<std::uint16_t> PortCell::get() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void register_test_mode_commands(command_layer::CommandRegistry& registry) {
  using namespace command_layer;
  registry.add("test_mode_status", Mode::Sync, [](const Args&, CommandContext& ctx) -> Reply {
    if (auto cell = ctx.state.share<PortCell>())
      if (auto port = cell->get()) return Json(*port);
    return nullptr;
  });
}

}  // namespace app::test_mode
