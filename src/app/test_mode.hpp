// Test mode: the process-wide port of `-enable_test_mode=<port>`, the
// relaxation of the page's security policy that the automation bridge needs
// (script run in the page by eval), and the `test_mode_status` command.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/command_registry.hpp"
#include "app/test_mode_port.hpp"

namespace test_mode {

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

extern PortCell PORT;

// A content security policy as one text, or as a map from directive to its
// sources (one text or a list).
using CspSources = std::variant<std::string, std::vector<std::string>>;
using CspMap = std::map<std::string, CspSources>;
using Csp = std::variant<std::string, CspMap>;

// Adds 'unsafe-eval' to script-src, once.
void relax_csp_for_bridge(std::optional<Csp>& csp);

inline constexpr const char* kUnsafeEval = "'unsafe-eval'";

void register_test_mode_commands(app::CommandRegistry& registry);

}  // namespace test_mode
