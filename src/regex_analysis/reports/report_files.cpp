/*
 * Builds report paths in layers, from the shared parent through this process's stamp folder and
 * the session folder to the file, each step passing an error from the step before it up unchanged.
 * Folders on that path are made in report_output_file, just before the file name is returned. The
 * stale listing only collects paths and leaves their removal to the caller.
 */
#include "regex_analysis/reports/report_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "regex_analysis/reports/report_page.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/private_temp_dir.hpp"
#include "util/process_stamp.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::reports {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> temp_reports_parent() {
  auto dir = util::private_temp::private_temp_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / kTempReportFolder;
}

std::expected<fs::path, std::string> temp_report_root() {
  auto parent = temp_reports_parent();
  if (!parent) return std::unexpected(parent.error());
  return *parent / util::process_stamp::own_stamp();
}

std::vector<fs::path> stale_temp_report_folders(const fs::path& parent) {
  std::vector<fs::path> stale;
  std::error_code ec;
  // A failed open or increment sets ec and ends the loop; what was collected until then is
  // returned.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code type_ec;
    // is_directory follows links, so the second test is needed to keep a link to a folder from
    // counting as one.
    const bool folder = it->is_directory(type_ec) && !it->is_symlink(type_ec);
    if (!folder || !util::process_stamp::is_live_stamp(entry.filename().string())) stale.push_back(entry);
  }
  return stale;
}

std::expected<fs::path, std::string> session_report_dir(std::string_view session_id) {
  auto root = temp_report_root();
  if (!root) return std::unexpected(root.error());
  return *root / safe_file_component(session_id);
}

std::expected<fs::path, std::string> report_output_file(std::string_view session_id, std::string_view report_id,
                                                       std::optional<model::ReportOutputFormat> format) {
  auto dir = session_report_dir(session_id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // A folder that already exists is no error, so later reports of a session pass through here too.
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", dir->string(), util::os_error(ec.value())));
  return *dir / report_file_name(report_id, format);
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(util::os_error(errno));
  std::string out;
  // The callback appends each piece as it arrives; on a read error the partial content is dropped
  // and only the error text is returned.
  if (int err = util::read_all(fd.get(), [&](const char* d, std::size_t n) { out.append(d, n); }); err != 0)
    return std::unexpected(util::os_error(err));
  return out;
}

}  // namespace regex_analysis::reports
