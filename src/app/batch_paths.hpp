// The paths of a headless batch's command line, checked before any page
// host starts: the workspace file must open as a regular file (a FIFO would
// block its reader for good), and a missing report folder is made, so that
// a batch asked for reports does not end "successfully" without them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace app::batch_paths {

// Opens `file` without blocking and refuses what is not a regular file:
// "Workspace could not be opened: {path}: {reason}".
std::expected<void, std::string> check_workspace_file(const std::filesystem::path& file);

// The report folder of `--reportdir` (trimmed; blank: nothing to do) exists
// as a folder afterwards. Answers whether it was created; refusals:
// "--reportdir {} is not a folder" and "--reportdir {}: the folder could not
// be created: {}".
std::expected<bool, std::string> ensure_report_dir(std::string_view dir);

}  // namespace app::batch_paths
