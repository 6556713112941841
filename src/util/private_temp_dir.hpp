// The user's private temporary folder: "sablemoor-<uid>" in the system's
// temporary folder, mode 0700, owned by the user and no link, checked on
// every use; the place for temporary files that others must not read or
// replace (generated reports, conversation history).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace util::private_temp {

// The system's temporary folder (TMPDIR, else /tmp).
std::filesystem::path system_temp_dir();

// Where the private folder is (nothing is created or checked).
std::filesystem::path private_temp_path();

// Creates the private folder when missing; refuses one that is a link, not
// a folder, or someone else's, and closes one that is open to others.
std::expected<std::filesystem::path, std::string> private_temp_dir();

}  // namespace util::private_temp
