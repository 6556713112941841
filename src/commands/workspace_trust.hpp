// Trust of workspace files that run shell commands: a file is trusted when
// the SHA-256 digest of its exact content is in the preferences' trusted
// list, so any change to a trusted file makes it untrusted again. Checking a
// trusted file, or trusting one, grants its commands for the process.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "command_layer/command_registry.hpp"

namespace commands::workspace_trust {

// Largest workspace file read, as for the other workspace readers: 16 MiB.
inline constexpr std::size_t kWorkspaceFileCap = 16u << 20;

// A workspace file's bytes and the 64 lower-case hexadecimal digits of their
// SHA-256, or "Cannot read workspace file: {}" (only a regular file of at
// most `kWorkspaceFileCap` bytes is read).
struct ReadWorkspace {
  std::string bytes;
  std::string digest;
};
std::expected<ReadWorkspace, std::string> read_workspace(const std::string& path);

void register_workspace_trust_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::workspace_trust
