/*
 * Turns a ReportTokenSource into the values that report tokens are replaced with.
 * build_report_token_context supplies the clock and the environment's user name, and
 * make_report_token_context does the rest from its arguments alone, so a given time and name
 * produce the same context again.
 */
#include "regex_analysis/reports/token_context.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "util/text.hpp"

namespace regex_analysis::reports {

std::string basename(std::string_view path) {
  std::string_view last;
  bool has_name = false;
  std::size_t i = 0;
  // Empty parts and "." never replace the last name found, so "logs/run.txt/./" still gives
  // "run.txt".
  while (i <= path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") {
      last = part;
      has_name = true;
    }
    i = j + 1;
  }
  // A drive ("C:") or ".." as the last component is no file name.
  if (!has_name || last == ".." ||
      (last.size() == 2 && last[1] == ':' && last.data() == path.data())) {
    // The drive test applies only when the component starts the path: "C:\" comes back whole,
    // while "/a/C:" gives "C:".
    return std::string(path);
  }
  return std::string(last);
}

ReportTokenContext make_report_token_context(const ReportTokenSource& source, const std::tm& now,
                                             std::string username) {
  ReportTokenContext ctx;
  if (source.log_path) ctx.log_filename = basename(*source.log_path);
  ctx.session_filename = source.filter_path ? basename(*source.filter_path) : "unsaved.tvsession";
  // std::tm counts years from 1900 and months from 0, hence the two offsets.
  ctx.date = fmt::format("{:04}-{:02}-{:02}", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  ctx.time = fmt::format("{:02}:{:02}:{:02}", now.tm_hour, now.tm_min, now.tm_sec);
  ctx.username = std::move(username);
  for (const auto& [key, value] : source.variables) {
    // Only keys beginning with "%g:" or "%G:" are taken, and they keep that prefix in the map. The
    // length test must come before the indexing.
    if (key.size() >= 3 && key[0] == '%' && (key[1] == 'g' || key[1] == 'G') && key[2] == ':') {
      ctx.global_vars.insert_or_assign(key, value);
    }
  }
  return ctx;
}

std::string report_username() {
  for (const char* name : {"USER", "USERNAME"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && util::is_valid_utf8(v)) return v;
  }
  return "unknown";
}

ReportTokenContext build_report_token_context(const ReportTokenSource& source) {
  // Date and time come from a single clock reading, so they cannot disagree around midnight.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return make_report_token_context(source, local, report_username());
}

}  // namespace regex_analysis::reports
