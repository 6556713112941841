/*
 * Builds the path of an auto-saved report from a template. Fixed tokens are replaced one after the
 * other over the whole text, then a single left-to-right scan handles the globalVar tokens. Each
 * value except the report folder passes through sanitize_path_component first, so it cannot add a
 * folder level of its own. The folder is exempt because its separators must survive.
 */
#include "regex_analysis/reports/autosave_tokens.hpp"

#include <fmt/format.h>

#include "regex_analysis/reports/var_names.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"
#include "util/utf8_chars.hpp"

namespace regex_analysis::reports {

namespace {

using util::replace_all;

// The comparison ignores ASCII case and wants the whole stem: "com1" matches, "COM0" and "COM10"
// do not.
bool is_device_name(std::string_view stem) {
  std::string up(stem);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' &&
         up[3] <= '9';
}

}  // namespace

std::string sanitize_path_component(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::size_t i = 0;
  while (i < value.size()) {
    char32_t cp = 0;
    std::size_t len = util::utf8_char_at(value, i, cp);
    // The test is on the decoded character, not on bytes, because bytes 0x80 to 0x9F also occur
    // inside ordinary UTF-8 characters. A bad character gives one "_" however many bytes it has.
    const bool bad = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) ||
                     (cp < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(cp)) !=
                                       std::string_view::npos);
    if (bad) {
      out += '_';
    } else {
      out.append(value.substr(i, len));
    }
    i += len;
  }
  // Only the part before the first "." counts, so "nul.txt" becomes "_nul.txt". Without a "." the
  // whole name is checked.
  if (is_device_name(std::string_view(out).substr(0, out.find('.')))) out.insert(0, "_");
  return out;
}

std::string expand_autosave_tokens(std::string_view path_template, std::string_view report_dir,
                                   const ReportTokenContext& ctx, const std::tm& now) {
  std::string_view dir = util::trim_unicode(report_dir);
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "2024_03_05".
  std::string date = fmt::format("{:04}_{:02}_{:02}", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  std::string time = fmt::format("{:02}_{:02}", now.tm_hour, now.tm_min);

  // The folder goes in first, so tokens written inside it are expanded by the steps below. The
  // later values lose their ":" when sanitised, so a whole token inside one of them is not
  // expanded again.
  std::string s = replace_all(path_template, "{{report_autosave:reportDir}}", dir);
  s = replace_all(s, "{{report_autosave:logFilename}}", sanitize_path_component(ctx.log_filename));
  s = replace_all(s, "{{report_autosave:sessionFilename}}", sanitize_path_component(ctx.session_filename));
  s = replace_all(s, "{{report_autosave:date}}", sanitize_path_component(date));
  s = replace_all(s, "{{report_autosave:time}}", sanitize_path_component(time));
  s = replace_all(s, "{{report_autosave:username}}", sanitize_path_component(ctx.username));

  // {{report_autosave:globalVar\s+name="([^"]+)"\s*}}
  constexpr std::string_view kOpen = "{{report_autosave:globalVar";
  std::string out;
  out.reserve(s.size());
  // `copied` marks the end of the input already dealt with, `from` the place where the next search
  // starts.
  std::size_t copied = 0;
  std::size_t from = 0;
  while ((from = s.find(kOpen, from)) != std::string::npos) {
    std::size_t i = from + kOpen.size();
    std::size_t j = util::skip_white_space(s, i);
    std::size_t q = std::string::npos;
    std::size_t end = std::string::npos;
    // `j > i` demands at least one blank between globalVar and name.
    if (j > i && std::string_view(s).substr(j, 6) == "name=\"") {
      q = s.find('"', j + 6);
      if (q != std::string::npos && q > j + 6) {
        std::size_t k = util::skip_white_space(s, q + 1);
        if (std::string_view(s).substr(k, 2) == "}}") end = k + 2;
      }
    }
    if (end == std::string::npos) {
      // A malformed token is stepped over without moving `copied`, so the next append carries it
      // through as written.
      from += 1;
      continue;
    }
    out.append(s, copied, from - copied);
    // The name starts after the six characters of name=" at `j` and stops before the quote at `q`:
    // with j = 30 and q = 39 it is the three characters from 36.
    std::string key = normalize_user_var_name(std::string_view(s).substr(j + 6, q - j - 6));
    if (auto it = ctx.global_vars.find(key); !key.empty() && it != ctx.global_vars.end()) {
      out += sanitize_path_component(it->second);
    }
    // This also happens when no variable was found, which is how an unknown name leaves an empty
    // text.
    copied = from = end;
  }
  out.append(s, copied);
  return out;
}

}  // namespace regex_analysis::reports
