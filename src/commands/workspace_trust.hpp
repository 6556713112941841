// Trust of workspace files that run shell commands: a file is trusted when
// the SHA-256 digest of its exact content is in the preferences' trusted
// list, so any change to a trusted file makes it untrusted again. Checking a
// trusted file, or trusting one, grants its commands for the process.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command_layer/command_registry.hpp"

namespace commands::workspace_trust {

// A workspace file's bytes and the 64 lower-case hexadecimal digits of their
// SHA-256, or "Cannot read workspace file: {}".
struct ReadWorkspace {
  std::string bytes;
  std::string digest;
};
std::expected<ReadWorkspace, std::string> read_workspace(const std::string& path);

// The 64 lower-case hexadecimal digits of the file's SHA-256, or
// "Cannot read workspace file: {}".
std::expected<std::string, std::string> hash_file(const std::string& path);

void register_workspace_trust_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::workspace_trust
