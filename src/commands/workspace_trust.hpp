// Trust of workspace files that run shell commands: a file is trusted when
// the SHA-256 digest of its exact content is in the preferences' trusted
// list, so any change to a trusted file makes it untrusted again.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "command_layer/command_registry.hpp"

namespace commands::workspace_trust {

// The 64 lower-case hexadecimal digits of the file's SHA-256, or
// "Cannot read workspace file: {}".
std::expected<std::string, std::string> hash_file(const std::string& path);

void register_workspace_trust_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::workspace_trust
