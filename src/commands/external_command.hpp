// External commands: a command text run by `/bin/sh -c` with standard input
// from /dev/null and no other descriptor of this process, in a process group
// of its own that cancel and time-out end as a whole (with any program that
// left the group but holds its output); once the interpreter has ended, what
// it left in the background gets a short grace for the pipes and is ended;
// both output streams are drained by their own threads (64 MiB each, joined
// before the run answers) and turned into one text, or written to a private
// temporary file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command_layer/write_guard_picks.hpp"
#include "commands/command_run_control.hpp"

namespace commands::file_commands {

inline constexpr std::size_t kCommandOutputCap = 67108864;
inline constexpr std::uint64_t kDefaultCommandTimeoutMs = 240000;

std::expected<std::string, std::string> run_command_capture(std::string_view command,
                                                            std::optional<std::uint64_t> timeout_ms,
                                                            std::optional<std::string> run_id,
                                                            CommandRunRegistry& registry);

// The output file is recorded as generated in `vouched`.
std::expected<std::string, std::string> run_command_to_temp_file(std::string_view command,
                                                                 std::optional<std::uint64_t> timeout_ms,
                                                                 std::optional<std::string> run_id,
                                                                 CommandRunRegistry& registry,
                                                                 command_layer::write_guard::VouchedFiles& vouched);

// The runner itself, for an already trimmed command text.
std::expected<std::string, std::string> run_command_capture_internal(const std::string& command,
                                                                     std::optional<std::uint64_t> timeout_ms,
                                                                     const std::string& run_id,
                                                                     CommandRunRegistry& registry);

// The folder that holds command output files: "sablemoor-<uid>" in the
// system temporary folder, mode 0700, owned by this user (checked).
std::expected<std::filesystem::path, std::string> private_output_dir();

}  // namespace commands::file_commands
