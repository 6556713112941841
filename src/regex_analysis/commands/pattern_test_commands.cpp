// Pattern test commands: the first match of a pattern in a sample text with
// its groups, a replacement template tried on it, a pattern's group names,
// and which of a list of lines a pattern matches. Built-in engine, default
// options, nothing cached.
#include "regex/regex.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/engine/replacement_template.hpp"

namespace regex_analysis::commands {

namespace {

// Line feeds become spaces, carriage returns go.
std::string prepare_text(std::string_view text) {
  // "a\r\nb" becomes "a b". Offsets found in the result count its bytes, not those of the text
  // that was sent: here b is at 2, where it was at 3.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out.push_back(' ');
    else if (c != '\r') out.push_back(c);
  }
  return out;
}

Json name_json(const std::vector<std::optional<std::string>>& names, std::size_t g) {
  // Group 0 is the whole match and is answered without a name. The bounds check comes before the
  // lookup, so a group beyond the name list also gives null.
  if (g == 0 || g >= names.size() || !names[g]) return Json(nullptr);
  return Json(*names[g]);
}

Json capture_list(const regex::Regex& re, const regex::Captures& caps, std::string_view text) {
  const auto& names = re.capture_names();
  Json out = Json::array();
  for (std::size_t g = 0; g < caps.size(); ++g) {
    // Groups that took no part are left out, so an entry's place in the array is not its group
    // number. (a)|(b) on "b" gives two entries, for groups 0 and 2, which is why each carries
    // "group".
    if (!caps.matched(g)) continue;
    Json c = Json::object();
    c["group"] = g;
    c["start"] = caps.start(g);
    c["end"] = caps.end(g);
    c["text"] = std::string(caps.text(text, g));
    c["name"] = name_json(names, g);
    out.push_back(std::move(c));
  }
  return out;
}

// One shape for every outcome. Without a match the offsets are 0 and only "matched" tells this
// from an empty match at the start.
Json regex_result(bool matched, std::size_t start, std::size_t end, Json captures, Json error) {
  Json r = Json::object();
  r["matched"] = matched;
  r["fullMatchStart"] = start;
  r["fullMatchEnd"] = end;
  r["captures"] = std::move(captures);
  r["error"] = std::move(error);
  return r;
}

Json replacement_result(bool matched, Json captures, std::string replaced, Json error) {
  Json r = Json::object();
  r["matched"] = matched;
  r["captures"] = std::move(captures);
  r["replacedText"] = std::move(replaced);
  r["error"] = std::move(error);
  return r;
}

Reply test_regex(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  SABLEMOOR_TRY(auto text, args.required<std::string>("text"));
  // Answered before compiling: an empty pattern would otherwise match at 0 in any text.
  if (pattern.empty()) return regex_result(false, 0, 0, Json::array(), nullptr);
  auto re = regex::Regex::compile(pattern);
  // A pattern that does not compile is a normal answer with its message in "error", not a failed
  // command.
  if (!re) return regex_result(false, 0, 0, Json::array(), re.error());
  const std::string prepared = prepare_text(text);
  regex::Captures caps;
  if (!re->find(prepared, caps)) return regex_result(false, 0, 0, Json::array(), nullptr);
  // For (\d+) on "id\r\n42" the prepared text is "id 42", so the match runs from 3 to 5. The
  // captures must be read from the same prepared text that was searched.
  return regex_result(true, caps.start(0), caps.end(0), capture_list(*re, caps, prepared), nullptr);
}

Reply test_replacement(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  SABLEMOOR_TRY(auto replacement, args.required<std::string>("replacement"));
  SABLEMOOR_TRY(auto text, args.required<std::string>("text"));
  if (pattern.empty()) return replacement_result(false, Json::array(), "", nullptr);
  auto re = regex::Regex::compile(pattern);
  if (!re) return replacement_result(false, Json::array(), "", re.error());
  const std::string prepared = prepare_text(text);
  regex::Captures caps;
  if (!re->find(prepared, caps)) return replacement_result(false, Json::array(), "", nullptr);
  std::vector<std::string> groups;
  groups.reserve(caps.size());
  // Unlike the capture list, this keeps an entry for each group, matched or not, so that the index
  // stays the group number the template and the name list count by.
  for (std::size_t g = 0; g < caps.size(); ++g) groups.emplace_back(caps.text(prepared, g));
  const std::string whole(caps.text(prepared, 0));
  // The call gets the groups and the whole match but not the sample, so "replacedText" holds what
  // the template gives, without the text around the match. Compositions and named values are
  // passed empty, as there is no node here to take them from.
  auto out = engine::substitute_with_positions(replacement, groups, re->capture_names(), engine::Compositions{},
                                                 engine::NamedValues{}, whole);
  return replacement_result(true, capture_list(*re, caps, prepared), std::move(out.text), nullptr);
}

Reply get_capture_names(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  Json out = Json::array();
  if (pattern.empty()) return out;
  // Here a pattern that does not compile fails the command, as the answer is a bare array with no
  // place for an error.
  SABLEMOOR_TRY(auto re, regex::Regex::compile(pattern));
  // The index in the answer is the group number, so unnamed groups are kept as null and not
  // skipped.
  for (const auto& n : re.capture_names()) out.push_back(n ? Json(*n) : Json(nullptr));
  return out;
}

// Lines are matched as they were sent, without prepare_text. The indices count from 0: pattern b
// on "ab", "c", "b" gives [0, 2].
Reply match_line_indices(const Args& args, CommandContext&) {
  SABLEMOOR_TRY(auto pattern, args.required<std::string>("pattern"));
  SABLEMOOR_TRY(auto lines, args.required<std::vector<std::string>>("lines"));
  Json out = Json::array();
  // No pattern selects no line, where an empty one handed to the engine would select them all.
  if (pattern.empty()) return out;
  SABLEMOOR_TRY(auto re, regex::Regex::compile(pattern));
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (re.is_match(lines[i])) out.push_back(i);
  return out;
}

}  // namespace

void register_pattern_test_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_test_regex", Mode::Sync, test_regex);
  r.add("ra_test_replacement", Mode::Sync, test_replacement);
  r.add("ra_get_capture_names", Mode::Sync, get_capture_names);
  r.add("ra_match_line_indices", Mode::Sync, match_line_indices);
}

}  // namespace regex_analysis::commands
