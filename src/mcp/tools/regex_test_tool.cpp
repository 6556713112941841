// `test_regex`: an agent tries a pattern on sample lines with the built-in
// engine before it adds a search, and learns the capture facts and the
// pitfalls that would make a replacement print $1 or $name literally.
// Touches no session.
#include "mcp/tool_content.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "regex/regex.hpp"

namespace mcp::tools {

namespace {

constexpr const char* kNoLines =
    "Provide at least one sample line in the 'lines' array, e.g. {\"pattern\": \"foo\", \"lines\": [\"the quick foo "
    "jumped\"]}";
constexpr const char* kNoCaptures =
    "CRITICAL \u2014 no capture groups: this pattern produces zero captures, so any replacement using $1, $2, \u2026 "
    "will print them as literal text. Use (...) for positional captures or (?P<name>...) for named captures.";
constexpr const char* kNonCapturing =
    "(?:...) is explicitly NON-CAPTURING by design. Rename to (...) or (?P<name>...) if you want $1 / $name "
    "substitution.";
constexpr const char* kRepeatedGroup =
    "Repeated capturing group detected (e.g. (\\w+=\\S+)+). In both the built-in engine and PCRE2 only the LAST "
    "iteration is stored \u2014 you cannot extract $1 $2 $3 \u2026 from repetition. For multiple key=value pairs use "
    "Sablemoor's SplitCapture transformation, or write explicit named captures for each field you need.";
constexpr const char* kEmbeddedNewlines =
    "One or more test lines contain embedded newlines. By default the regex engine stops '.' at newlines. If these "
    "lines come from set_node_context(concatenate=true) with a custom newline separator, switch to the default space "
    "separator instead (omit separator). Alternatively, prefix your pattern with (?s) to enable PCRE2 dotall mode.";

}  // namespace

// Checks run from cheap to costly: pattern present, at least one line, then compiling. A bad
// pattern is an error, while a pattern that matches nothing is a normal answer.
ToolResult test_regex(const StatePtr&, const std::string&, const Json& arguments) {
  auto pattern = required_text(arguments, "pattern");
  if (!pattern) return std::unexpected(pattern.error());
  std::vector<std::string> lines;
  // Elements that are not strings are dropped without a message, so ["a", 5, "b"] tests two lines
  // and total_lines is 2. A value that is no array counts as no lines.
  if (const Json* given = argument(arguments, "lines"); given && given->is_array())
    for (const auto& e : *given)
      if (e.is_string()) lines.push_back(e.get<std::string>());
  if (lines.empty()) return std::unexpected(std::string(kNoLines));
  auto compiled = regex::Regex::compile(*pattern);
  if (!compiled) return std::unexpected(fmt::format("Invalid regex pattern: {}", compiled.error()));

  // Includes group 0, the whole match, so (a)(b) gives 3 here and a capture_count of 2 below.
  const std::size_t groups = compiled->captures_len();
  const auto& names = compiled->capture_names();
  Json records = Json::array();
  std::size_t matched = 0;
  bool newline_in_lines = false;
  // One object is reused for all lines, so it may be read only in the branch where find has just
  // succeeded.
  regex::Captures caps;
  for (const auto& line : lines) {
    newline_in_lines = newline_in_lines || line.find('\n') != std::string::npos;
    Json record = Json::object();
    record["line"] = line;
    if (compiled->find(line, caps)) {
      ++matched;
      record["matched"] = true;
      Json positional = Json::array();
      Json named = Json::object();
      for (std::size_t g = 0; g < groups; ++g) {
        // A group that took no part still fills its place with null, so that index 2 stays $2:
        // (a)|(b) on "b" gives ["b", null, "b"]. In "named" such a group is left out instead.
        if (!caps.matched(g)) {
          positional.push_back(nullptr);
          continue;
        }
        const std::string text(caps.text(line, g));
        positional.push_back(text);
        if (g < names.size() && names[g]) named[*names[g]] = text;
      }
      record["named"] = std::move(named);
      record["positional"] = std::move(positional);
    } else {
      record["matched"] = false;
    }
    records.push_back(std::move(record));
  }

  const std::size_t capture_count = groups > 0 ? groups - 1 : 0;
  Json group_names = Json::array();
  // Starts at 1 to pass over group 0, which is the whole match and no capture.
  for (std::size_t g = 1; g < names.size(); ++g)
    if (names[g]) group_names.push_back(*names[g]);
  Json warnings = Json::array();
  if (capture_count == 0) {
    warnings.push_back(kNoCaptures);
    if (pattern->find("(?:") != std::string::npos) warnings.push_back(kNonCapturing);
  }
  // Compiled once, on the first call that gets here, and run on the pattern's own text. It looks
  // for a bracket not followed by '?', its first closing bracket, and then +, * or {. So
  // (\w+=\S+)+ is reported, while (?:ab)+ and (a)(b) are not.
  static const auto detector = regex::Regex::compile(R"(\([^?][^)]*\)[+*\{])");
  if (detector && detector->is_match(*pattern)) warnings.push_back(kRepeatedGroup);
  // One matching line is enough to silence this, as is (?s) anywhere in the pattern, because the
  // advice is meant for a total miss.
  if (newline_in_lines && matched == 0 && pattern->find("(?s)") == std::string::npos)
    warnings.push_back(kEmbeddedNewlines);

  Json answer = Json::object();
  answer["capture_count"] = capture_count;
  answer["match_count"] = matched;
  answer["named_captures"] = std::move(group_names);
  answer["pattern"] = *pattern;
  answer["results"] = std::move(records);
  // Zero is tested first; since lines is not empty here, equality with its size then means that
  // every line really matched.
  answer["tip"] = matched == 0 ? "Pattern matched 0 lines \u2014 check escaping or try a simpler sub-pattern first."
                  : matched == lines.size()
                      ? "Pattern matched all sample lines. Verify captures look correct before calling add_search."
                      : "Pattern matched some lines \u2014 review the unmatched ones to refine.";
  answer["total_lines"] = lines.size();
  answer["warnings"] = std::move(warnings);
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
