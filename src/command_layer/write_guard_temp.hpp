// The user's private temporary folder: "sablemoor-<uid>" in the system's
// temporary folder, mode 0700 and owned by the user (checked on every use),
// where temporary files are created with mode 0600.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace command_layer::write_guard {

// The system's temporary folder (TMPDIR, else /tmp).
std::filesystem::path system_temp_dir();

// Creates the private folder when missing; refuses one that is a link, not
// a folder, someone else's, or open to others.
std::expected<std::filesystem::path, std::string> private_temp_dir();

}  // namespace command_layer::write_guard
