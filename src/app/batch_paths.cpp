/*
 * Turns what the file system answers into either a plain result or a full refusal message naming
 * the path, through calls that report by value or error code.
 */
#include "app/batch_paths.hpp"

#include <system_error>

#include <fmt/format.h>

#include "file_model/regular_file.hpp"
#include "util/os_error.hpp"
#include "util/unicode_space.hpp"

namespace app::batch_paths {

namespace fs = std::filesystem;

std::expected<void, std::string> check_workspace_file(const fs::path& file) {
  // Only opened here; the page reads the file itself.
  auto opened = file_model::regular_file::open_regular(file);
  if (!opened)
    return std::unexpected(fmt::format("Workspace could not be opened: {}: {}", file.string(),
                                       file_model::regular_file::open_error(opened.error())));
  return {};
}

std::expected<bool, std::string> ensure_report_dir(std::string_view dir) {
  const std::string folder(util::trim_unicode(dir));
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (fs::is_directory(st)) return false;
  // status follows links, so a dangling link reads as missing; symlink_status looks at the link
  // itself and gets it refused here.
  if (fs::exists(st) || fs::is_symlink(fs::symlink_status(folder, ec)))
    return std::unexpected(fmt::format("--reportdir {} is not a folder", folder));
  ec.clear();
  // A status that could not be read counts as neither folder nor existing, so that case also ends
  // here and is reported by the creation.
  fs::create_directories(folder, ec);
  if (ec)
    return std::unexpected(fmt::format("--reportdir {}: the folder could not be created: {}", folder,
                                       util::os_error(ec.value())));
  return true;
}

}  // namespace app::batch_paths
