// The interface's own file commands: write a text file, copy a file, remove
// a file the program generated, read a file's bytes and create a temporary
// text file. Every path goes through the write guard (write_guard.hpp)
// before any file is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_layer/command_registry.hpp"
#include "command_layer/write_guard_picks.hpp"

namespace commands::file_commands {

// The shared cap of texts and files held in memory: 100 MiB, inclusive.
inline constexpr std::size_t kMemoryCap = 104857600;

using command_layer::write_guard::VouchedFiles;

// Each checks its paths against the trusted folders and what `vouched` holds.
std::expected<void, std::string> write_text_file(const VouchedFiles& vouched, std::string_view path,
                                                 std::string_view content);
std::expected<void, std::string> copy_file(const VouchedFiles& vouched, std::string_view src, std::string_view dst);
std::expected<void, std::string> remove_generated_file(VouchedFiles& vouched, std::string_view path);
std::expected<std::vector<std::uint8_t>, std::string> read_binary_file(const VouchedFiles& vouched,
                                                                       std::string_view path);
// "{prefix}_{uuid}.log" in the private temporary folder, mode 0600; the
// file is recorded as generated in `vouched`. Answers its full path.
std::expected<std::string, std::string> create_temp_text_file(VouchedFiles& vouched, std::optional<std::string> prefix,
                                                              std::string_view content);

// The file-name prefix of a temporary file: the caller's A-Z, a-z, 0-9, "-"
// and "_" characters, at most 32, else "woxlog".
std::string temp_file_prefix(const std::optional<std::string>& prefix);

void register_guarded_file_commands(command_layer::CommandRegistry& registry);

}  // namespace commands::file_commands
