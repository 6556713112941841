/*
 * Assembles what a chat turn sends to the model and turns tool results back into text. The message
 * list starts with the text from system_text, and the request's own messages follow in their
 * order. Tool definitions and the set of offered names both walk the same catalogue through the
 * one filter `offered`, so the two agree for the same request. The functions keep no state between
 * calls; each reads only its argument, the catalogue and the built-in prompt.
 */
#include "mcp/ollama/conversation.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "mcp/ollama/system_prompt.hpp"
#include "mcp/tools/catalogue.hpp"
#include "util/unicode_space.hpp"

namespace mcp::ollama {

namespace {

using Json = nlohmann::json;

// Tools that change the tree or the batch: offered only when named.
constexpr std::array<std::string_view, 22> kExcluded = {
    "add_chart",          "add_graph",          "add_search",           "clone_node",      "add_marker",
    "focus_node",         "delete_node",        "update_node",          "enable_node",     "set_summary",
    "delete_marker",      "update_marker",      "set_node_range",       "set_node_window", "set_replacement",
    "set_node_context",   "set_graph_config",   "add_transformation",   "add_search_to_batch",
    "edit_transformation", "move_transformation", "remove_transformation"};

// A present `allowed_tools` replaces the exclusion list rather than adding to it: naming
// "delete_node" there offers it, and an empty list offers no tool at all. Names that the catalogue
// lacks have no effect, because the callers loop over the catalogue and not over the request.
bool offered(const ChatRequest& request, std::string_view name) {
  if (request.allowed_tools)
    return std::find(request.allowed_tools->begin(), request.allowed_tools->end(), name) != request.allowed_tools->end();
  return std::find(kExcluded.begin(), kExcluded.end(), name) == kExcluded.end();
}

}  // namespace

std::string system_text(const ChatRequest& request) {
  // Presence decides here, not content: a `system` that holds an empty string still replaces the
  // built-in prompt. The view is copied into a string because text may be appended to it.
  std::string text = request.system ? *request.system : std::string(builtin_system_prompt());
  if (request.system_append) {
    const std::string_view extra = util::trim_unicode(*request.system_append);
    if (!extra.empty()) {
      text += "\n\nADDITIONAL GUIDELINES:\n";
      text += extra;
    }
  }
  return text;
}

std::vector<Json> build_initial_messages(const ChatRequest& request) {
  std::vector<Json> out;
  out.reserve(request.messages.size() + 1);
  // The system message has to come first, and the extra slot reserved above is for it. A request
  // message whose role is also "system" is passed on unchanged after it.
  out.push_back({{"role", "system"}, {"content", system_text(request)}});
  // A message without content is sent with an empty string, so the key is present in each message.
  for (const auto& m : request.messages) out.push_back({{"role", m.role}, {"content", m.content.value_or("")}});
  return out;
}

std::vector<Json> build_tool_defs(const ChatRequest& request) {
  std::vector<Json> out;
  for (const auto& tool : tools::all_tools()) {
    if (!offered(request, tool.name)) continue;
    out.push_back({{"type", "function"},
                   {"function",
                    {{"name", std::string(tool.name)},
                     {"description", std::string(tool.description)},
                     {"parameters", tool.input_schema}}}});
  }
  return out;
}

std::set<std::string> offered_tool_names(const ChatRequest& request) {
  std::set<std::string> out;
  for (const auto& tool : tools::all_tools())
    if (offered(request, tool.name)) out.emplace(tool.name);
  return out;
}

// Takes the text of the first content item only; a result of another shape gives an empty string.
// Text that does not parse as JSON goes back unchanged, while `{"b":1,"a":2}` comes back indented
// by two spaces with "a" before "b", since this JSON type sorts its keys.
std::string mcp_to_text(const Json& result) {
  std::string text;
  if (result.is_object()) {
    auto content = result.find("content");
    if (content != result.end() && content->is_array() && !content->empty() && content->front().is_object()) {
      auto t = content->front().find("text");
      if (t != content->front().end() && t->is_string()) text = t->get<std::string>();
    }
  }
  if (text.empty()) return text;
  // With exceptions turned off, plain prose yields a discarded value instead of a throw, which the
  // next line tests.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return text;
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace mcp::ollama
