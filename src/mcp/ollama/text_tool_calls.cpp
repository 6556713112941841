/*
 * Recovers tool calls that a model wrote into its reply as plain text. Three notations are tried
 * in a fixed order: function tags, tool_call blocks holding JSON, and lines that look like
 * `name(key=value)`. The first notation that yields a call wins and the later ones are not tried.
 * The two tagged notations are cut out of the returned text, whereas call lines stay in it. All of
 * them produce the same JSON shape through `call`, and the patterns are compiled once and shared.
 */
#include "mcp/ollama/text_tool_calls.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "regex/regex.hpp"
#include "util/unicode_space.hpp"

namespace mcp::ollama {

namespace {

using Json = nlohmann::json;

// Names a bullet-style call may use.
constexpr std::array<std::string_view, 35> kBulletNames = {
    "list_sessions",      "get_tree",           "get_results",          "get_node_stats",      "set_context",
    "get_context",        "get_selected_node",  "get_selected_capture", "add_search",          "run_search",
    "get_run_status",     "add_transformation", "list_transformations", "move_transformation", "edit_transformation",
    "remove_transformation", "set_replacement", "set_summary",          "focus_node",          "update_node",
    "delete_node",        "enable_node",        "set_node_range",       "set_node_window",     "test_regex",
    "sample_results",     "get_unique_values",  "get_numeric_stats",    "add_chart",           "add_graph",
    "set_graph_config",   "list_batch_workspaces", "add_search_to_batch", "get_aggregate_results", "save_batch"};

// (?s) lets the body span lines, and the lazy `.*?` stops at the nearest closing tag, so two calls
// in one reply stay two matches.
constexpr const char* kFunctionTag = R"((?s)<function=([^\s>]+)>(.*?)</function>)";
constexpr const char* kStrayTag = R"((?s)</?tool_call>)";
constexpr const char* kBlock = R"((?s)<tool_call>(.*?)</tool_call>)";
constexpr const char* kBullet = "(?m)(?:^|[\\r\\n])[ \\t]*(?:[-*\u2022]\\s*)?(\\w+)\\(([^)]*)\\)";
// The rx delimiter is needed since the pattern itself contains a parenthesis followed by a quote,
// which would end a plain raw literal. Groups 2, 3 and 4 are the double-quoted, single-quoted and
// numeric forms of the value.
constexpr const char* kPair = R"rx((\w+)\s*=\s*(?:"([^"]*?)"|'([^']*?)'|(\d+(?:\.\d+)?)))rx";

// The result is dereferenced unchecked, so a pattern passed here must be one that the engine
// accepts.
regex::Regex compile(const char* pattern) { return *regex::Regex::compile(pattern); }

struct Patterns {
  regex::Regex function_tag = compile(kFunctionTag);
  regex::Regex stray_tag = compile(kStrayTag);
  regex::Regex block = compile(kBlock);
  regex::Regex bullet = compile(kBullet);
  regex::Regex pair = compile(kPair);
};

// Compiled at the first use, once, and only read afterwards.
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// Every non-overlapping match, left to right.
template <class F>
void each_match(const regex::Regex& re, std::string_view text, F&& on_match) {
  regex::Captures caps;
  std::size_t at = 0;
  while (at <= text.size() && re.find(text, caps, at)) {
    on_match(caps);
    // After an empty match the search moves on by one byte; otherwise it would find the same spot
    // forever. The captures are overwritten by the next search, so a callback must copy what it
    // wants to keep.
    at = caps.end(0) > caps.start(0) ? caps.end(0) : caps.end(0) + 1;
  }
}

// Copies the stretches between matches: with the stray-tag pattern, "a<tool_call>b</tool_call>c"
// becomes "abc". The min keeps substr from throwing should `kept` lie past the end.
std::string remove_matches(const regex::Regex& re, std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  each_match(re, text, [&](const regex::Captures& caps) {
    out.append(text.substr(kept, caps.start(0) - kept));
    kept = caps.end(0);
  });
  out.append(text.substr(std::min(kept, text.size())));
  return out;
}

Json call(std::string name, Json arguments) {
  return {{"function", {{"name", std::move(name)}, {"arguments", std::move(arguments)}}}};
}

// "20" becomes the integer 20. In "1.5" the integer parse stops at the dot, so strtod gives 1.5. A
// digit string too long for 64 bits also becomes a double, and one too large even for that becomes
// null, since JSON has no infinity.
Json number_value(std::string_view digits) {
  std::int64_t whole = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
  if (ec == std::errc() && end == digits.data() + digits.size()) return whole;
  const double d = std::strtod(std::string(digits).c_str(), nullptr);
  if (!std::isfinite(d)) return nullptr;
  return d;
}

// `node_id="n1", limit=20` gives {"node_id":"n1","limit":20}. An empty quoted value leaves its key
// out, and a repeated key keeps its last value.
Json bullet_arguments(std::string_view text) {
  Json args = Json::object();
  each_match(patterns().pair, text, [&](const regex::Captures& caps) {
    const std::string key(caps.text(text, 1));
    if (caps.matched(2) && !caps.text(text, 2).empty()) args[key] = std::string(caps.text(text, 2));
    else if (caps.matched(3) && !caps.text(text, 3).empty()) args[key] = std::string(caps.text(text, 3));
    else if (caps.matched(4)) args[key] = number_value(caps.text(text, 4));
  });
  return args;
}

std::string trimmed(std::string_view s) { return std::string(util::trim_unicode(s)); }

}  // namespace

TextToolCalls extract_text_tool_calls(std::string_view content) {
  TextToolCalls out;
  std::string text(content);

  each_match(patterns().function_tag, text, [&](const regex::Captures& caps) {
    const std::string body = trimmed(caps.text(text, 2));
    // A body that is empty or not valid JSON still yields a call, with an empty argument object;
    // the name alone is enough in this notation.
    Json args = body.empty() ? Json::object() : Json::parse(body, nullptr, false);
    if (args.is_discarded()) args = Json::object();
    out.calls.push_back(call(trimmed(caps.text(text, 1)), std::move(args)));
  });
  if (!out.calls.empty()) {
    // The function tags go first, together with their bodies; what remains of tool_call wrappers
    // around them is then removed as single tags.
    text = remove_matches(patterns().stray_tag, remove_matches(patterns().function_tag, text));
    out.text = trimmed(text);
    return out;
  }

  each_match(patterns().block, text, [&](const regex::Captures& caps) {
    Json value = Json::parse(trimmed(caps.text(text, 1)), nullptr, false);
    // Unlike the function tags, a block without a JSON object or a non-empty string name gives no
    // call. Missing arguments are passed on as null, not as an empty object.
    if (value.is_discarded() || !value.is_object()) return;
    auto name = value.find("name");
    if (name == value.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return;
    auto args = value.find("arguments");
    out.calls.push_back(call(name->get<std::string>(), args == value.end() ? Json(nullptr) : *args));
  });
  if (!out.calls.empty()) {
    // Once one block has given a call, all complete blocks are cut from the text, including those
    // that were skipped.
    out.text = trimmed(remove_matches(patterns().block, text));
    return out;
  }

  each_match(patterns().bullet, text, [&](const regex::Captures& caps) {
    const std::string_view name = caps.text(text, 1);
    const std::string args = trimmed(caps.text(text, 2));
    // Text such as `foo(x)` is common in prose and code, so only listed names count. A new tool
    // has to be added to that list before this notation recognises it.
    if (std::find(kBulletNames.begin(), kBulletNames.end(), name) == kBulletNames.end()) return;
    // Skips calls with placeholders, such as run_search(node_id="<returned id>"), whose argument
    // is not a real value.
    if (args.find('<') != std::string::npos) return;
    out.calls.push_back(call(std::string(name), bullet_arguments(args)));
  });
  // Reached with or without calls; the text is only trimmed, so an ordinary answer comes back
  // whole.
  out.text = trimmed(text);
  return out;
}

}  // namespace mcp::ollama
