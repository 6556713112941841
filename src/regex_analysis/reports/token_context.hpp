// The values of the common report tokens for one generation of one report
// (file names, date, time, user, global variables), built once before the
// tokens are expanded and read-only afterwards.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace regex_analysis::reports {

struct ReportTokenContext {
  std::string log_filename;
  std::string session_filename;
  std::string date;  // %Y-%m-%d
  std::string time;  // %H:%M:%S
  std::string username;
  std::map<std::string, std::string, std::less<>> global_vars;
  // The bytes the roads that expand a document piece by piece (the
  // template editor's) have made so far, checked against the expansion
  // bound; the only part that changes while tokens are expanded.
  mutable std::size_t expanded = 0;
  // The flag that stops the report's work, read per row and per page; none
  // for work that always runs to its end.
  const std::atomic<bool>* stop = nullptr;
};

// What the context is built from: the caller's log path, the filter file the
// tree was last saved to or loaded from, and the tree's variables (key as
// stored, value).
struct ReportTokenSource {
  std::optional<std::string> log_path;
  std::optional<std::string> filter_path;
  std::vector<std::pair<std::string, std::string>> variables;
};

// The last name component of a path split at "/" and "\" (trailing
// separators and "." ignored); the whole text when there is none.
std::string basename(std::string_view path);

// The context at the local time `now` with the given user name.
ReportTokenContext make_report_token_context(const ReportTokenSource& source, const std::tm& now,
                                             std::string username);

// The user name of the environment: USER, else USERNAME (a value that is
// not valid UTF-8 counts as absent), else "unknown".
std::string report_username();

// The context now, in the local time zone, for the user of the environment.
ReportTokenContext build_report_token_context(const ReportTokenSource& source);

}  // namespace regex_analysis::reports
