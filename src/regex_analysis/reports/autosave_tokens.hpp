// The auto-save path tokens ("{{report_autosave:…}}"): the path twins of
// the common report tokens, with path-safe values, for the path template
// of a report's auto-saved copy.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

// One value made safe as one file or folder name: the characters a name
// cannot hold ("*", "/", ":", "<", ">", "?", "\", "|", '"', controls) become
// "_", and a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9 before
// the first ".") gets a "_" in front.
std::string sanitize_path_component(std::string_view value);

// The path template with its tokens expanded: reportDir (the folder
// trimmed, trailing separators removed, not sanitised), logFilename,
// sessionFilename, date ("%Y_%m_%d"), time ("%H_%M") and username in that
// order, then globalVar; a variable that does not exist gives the empty
// text. The result is not trimmed.
std::string expand_autosave_tokens(std::string_view path_template, std::string_view report_dir,
                                   const ReportTokenContext& ctx, const std::tm& now);

}  // namespace regex_analysis::reports
