// The protected store of the agent server's bearer token: the Secret Service
// (through libsecret) when one answers on the session bus, else a file of
// mode 0600 in the preferences folder. Entries are kept per preferences
// folder, so separate preference sets never share a token.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace command_layer::credential_store {

// The fallback file's name inside the preferences folder.
inline constexpr const char* kTokenFileName = ".agent-token";

// The stored token; a store that cannot be read counts as holding none.
std::optional<std::string> read_token(const std::filesystem::path& prefs_dir);
std::expected<void, std::string> store_token(const std::filesystem::path& prefs_dir,
                                             std::string_view token);
std::expected<void, std::string> remove_token(const std::filesystem::path& prefs_dir);

}  // namespace command_layer::credential_store
