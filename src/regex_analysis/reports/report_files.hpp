// Where report files go and how they are written: the temporary report
// folder inside the user's private temporary folder, one folder per running
// process in it (named by its stamp, so that instances never share session
// folders), one folder per session in that, and a whole-file write through a temporary file of its own in
// the target's folder and a rename, so that two writers of one target never
// mix their bytes and a reader sees an old file or a new one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "regex_analysis/model/node_types.hpp"
#include "util/atomic_fs.hpp"

namespace regex_analysis::reports {

inline constexpr std::string_view kTempReportFolder = "woxloomwright-reports";

// The temporary report folder that all instances of the user share (not
// created here).
std::expected<std::filesystem::path, std::string> temp_reports_parent();

// This process's folder in it, where its sessions' folders go (not created
// here).
std::expected<std::filesystem::path, std::string> temp_report_root();

// The entries of the shared folder that belong to no running process: every
// entry but the folders named by the stamp of a live process. Empty when
// the folder is missing or cannot be read.
std::vector<std::filesystem::path> stale_temp_report_folders(const std::filesystem::path& parent);

// The session's output folder, the session id made a safe file name (not
// created here).
std::expected<std::filesystem::path, std::string> session_report_dir(std::string_view session_id);

// The output file of a report in its session's folder ("{id}_generated"
// with the format's extension, both ids made safe file names), the folder
// made with its parents. The error names the folder and gives the
// system's text ("{folder}: Not a directory (os error 20)").
std::expected<std::filesystem::path, std::string> report_output_file(
    std::string_view session_id, std::string_view report_id, std::optional<model::ReportOutputFormat> format);

// How a report's own output file is written through the one door
// (util/atomic_fs): its folders made, a link at its name replaced, an
// existing file's bits kept.
inline constexpr util::atomic_fs::WriteOptions kReportFile{.create_folders = true,
                                                           .folders = util::atomic_fs::Folders::Resolve,
                                                           .at_link = util::atomic_fs::AtLink::Replace,
                                                           .mode_rule = util::atomic_fs::ModeRule::KeepExisting,
                                                           .mode = 0666};

// The whole content of a file ("{}" is the system's error text).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace regex_analysis::reports
