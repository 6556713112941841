// The check a run makes before it spills: the folder exists (or can be made)
// and a file can be written in it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace regex_analysis::spill {

// "Cannot create directory {}: {}" or "Directory {} exists but is not
// writable: {}" on failure; leaves no probe file behind.
std::expected<void, std::string> verify_write_access(const std::filesystem::path& folder);

}  // namespace regex_analysis::spill
