// Agent tools that create and edit search nodes: `add_search`, `update_node`,
// `set_replacement` and the three constraint tools `set_node_range`,
// `set_node_window` and `set_node_context`.
// None runs a node; every change is announced with the tree-changed event.
#include <vector>

#include "mcp/tool_content.hpp"
#include "mcp/tools/capture_ref.hpp"
#include "mcp/tools/search_arguments.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// The single {} takes the joined token list. The text is used through fmt::runtime, so a stray
// brace added here would not fail the build but throw when the message is made.
constexpr const char* kReplacementHelp =
    "Replacement template contains unknown token(s): {}. Supported: $0 (whole match), $1..$N (positional), $name "
    "(named group from pattern), $a.N / $a.name / $b.N / $b.name (scoped: a=primary, b=extras[0], \u2026), $N.M / "
    "$name.M (duplicate-slot M). Use $$ for a literal '$'. There is no $line / $file / $ts token.";
// Sent as it stands: its braces are literal text, and passing it through fmt::format would fail.
constexpr const char* kWindowMissingStart =
    "window object missing required field 'start_token'. Pass {window: null} to clear instead.";

// A missing value, a non-string and an unknown name all give pcre2. Names are case-sensitive, so
// "ripgrep" gives pcre2 too.
model::SearchType search_type_of(const Json* value) {
  if (value && value->is_string()) {
    const auto& name = value->get_ref<const std::string&>();
    if (name == "ripGrep") return model::SearchType::ripGrep;
    if (name == "ripGrepPcre2") return model::SearchType::ripGrepPcre2;
  }
  return model::SearchType::pcre2;
}

// The common ending of the edit tools. Call it only after with_tree or with_node has succeeded, so
// that listeners are told of changes that were really made.
ToolResult changed(const McpState& state, const std::string& session_id, std::string text) {
  state.emit_tree_changed(session_id);
  return protocol::text_content(std::move(text));
}

}  // namespace

ToolResult add_search(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto parent_id = required_text(arguments, "parent_id");
  if (!parent_id) return std::unexpected(parent_id.error());
  auto pattern = required_text(arguments, "pattern");
  if (!pattern) return std::unexpected(pattern.error());
  // A missing replacement becomes "", which also skips the token check below.
  const std::string replacement = text_argument(arguments, "replacement").value_or("");
  const auto summary = text_argument(arguments, "summary");
  const auto search_type = search_type_of(argument(arguments, "search_type"));
  auto extra_patterns = string_elements(argument(arguments, "extra_patterns"));
  auto extra_replacements = string_elements(argument(arguments, "extra_replacements"));

  // Templates are checked before the tree is touched, so a refusal creates no node. The extra
  // patterns take part because $b.N refers to the first of them. This has to happen before they
  // are moved into the node.
  if (!replacement.empty()) {
    auto unknown = capture_ref::unknown_replacement_tokens(replacement, *pattern, extra_patterns);
    if (!unknown.empty()) return std::unexpected(fmt::format(fmt::runtime(kReplacementHelp), joined(unknown)));
  }
  if (auto bad = first_unknown(extra_replacements, *pattern, extra_patterns))
    return std::unexpected(fmt::format(
        "extra_replacements[{}] contains unknown token(s): {}. See `replacement` validation message for supported "
        "forms.",
        bad->first, joined(bad->second)));

  auto node_id = with_tree(*state, session_id, [&](model::RegexTree& tree) -> std::expected<std::string, std::string> {
    // A refusal by the tree is passed on unchanged, before any field is set.
    auto id = tree.add_node(*parent_id, *pattern, replacement, search_type);
    if (!id) return id;
    // Can be dereferenced without a check because add_node has just returned this id.
    model::RegexNode& node = *tree.node(*id);
    node.mcpCreated = true;
    if (summary) node.summary = *summary;
    // Moves out of the enclosing function's lists, so they are empty afterwards and the callback
    // is good for one call.
    node.extraPatterns = std::move(extra_patterns);
    node.extraReplacements = std::move(extra_replacements);
    // Null counts as not given. An object with neither bound as a count leaves the node without a
    // range.
    if (const Json* range = argument(arguments, "range"); range && !range->is_null()) node.range = range_of(*range);
    if (const Json* window = argument(arguments, "window"); window && !window->is_null())
      node.window = window_of(*window);
    return id;
  });
  if (!node_id) return std::unexpected(node_id.error());
  // Reached only when the node exists with all its settings, so a listener that reloads the tree
  // sees the complete node.
  state->emit_tree_changed(session_id);
  Json answer = Json::object();
  answer["message"] = "Search node created. Call run_search to execute.";
  answer["node_id"] = *node_id;
  answer["parent_id"] = *parent_id;
  answer["session_id"] = session_id;
  return protocol::json_content(answer);
}

// Edits any number of settings in one request, all or nothing. Keys are handled in a fixed order,
// whatever their order in the request, and later checks use values the earlier steps put into the
// draft.
ToolResult update_node(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto names = with_node(
      *state, session_id, *node_id,
      [&](model::RegexTree&, model::RegexNode& node) -> std::expected<std::vector<std::string>, std::string> {
        // The whole request is applied to a draft first: a refused key
        // leaves the node exactly as it was.
        model::NodeSettings draft = node;
        // Collects the keys that took effect. A key whose value has the wrong type, such as a
        // number for search_type, is passed over and is missing from this list.
        std::vector<std::string> applied;
        // Comes first so that templates in the same request are checked against the new pattern:
        // "(?<id>[0-9]+)" together with the replacement "$id" is accepted even if the old pattern
        // had no group id.
        if (auto pattern = text_argument(arguments, "pattern")) {
          draft.searchPattern = std::move(*pattern);
          applied.push_back("pattern");
        }
        if (auto replacement = text_argument(arguments, "replacement")) {
          // An empty replacement is allowed; it clears the stored one and has no tokens to check.
          if (!replacement->empty()) {
            auto unknown =
                capture_ref::unknown_replacement_tokens(*replacement, draft.searchPattern, draft.extraPatterns);
            if (!unknown.empty())
              return std::unexpected(fmt::format(
                  "replacement contains unknown token(s): {}. See add_search's replacement docs for supported forms.",
                  joined(unknown)));
          }
          draft.replacePattern = std::move(*replacement);
          applied.push_back("replacement");
        }
        if (auto summary = text_argument(arguments, "summary")) {
          draft.summary = std::move(*summary);
          applied.push_back("summary");
        }
        // An unknown name is not refused: it sets pcre2 and is reported as applied.
        if (const Json* type = argument(arguments, "search_type"); type && type->is_string()) {
          draft.searchType = search_type_of(type);
          applied.push_back("search_type");
        }
        // Replaces the whole list, so [] removes all extra patterns. It stands before
        // extra_replacements because those templates may refer to the new patterns.
        if (const Json* extras = argument(arguments, "extra_patterns"); extras && extras->is_array()) {
          draft.extraPatterns = string_elements(extras);
          applied.push_back("extra_patterns");
        }
        // The templates go into the draft only after all of them have passed; the first bad one
        // ends the request.
        if (const Json* extras = argument(arguments, "extra_replacements"); extras && extras->is_array()) {
          auto templates = string_elements(extras);
          if (auto bad = first_unknown(templates, draft.searchPattern, draft.extraPatterns))
            return std::unexpected(fmt::format(
                "extra_replacements[{}] contains unknown token(s): {}. See add_search's replacement docs for "
                "supported forms.",
                bad->first, joined(bad->second)));
          draft.extraReplacements = std::move(templates);
          applied.push_back("extra_replacements");
        }
        // Null removes the range, and so does an object with neither bound as a count. Otherwise
        // the new range replaces the old one as a whole.
        if (const Json* range = argument(arguments, "range")) {
          draft.range = range->is_null() ? std::nullopt : range_of(*range);
          applied.push_back("range");
        }
        if (const Json* window = argument(arguments, "window")) {
          if (window->is_null()) {
            draft.window.reset();
          } else {
            // A window that is given but has no start_token refuses the whole request, including
            // the keys already applied to the draft.
            auto built = window_of(*window);
            if (!built) return std::unexpected(std::string(kWindowMissingStart));
            draft.window = std::move(built);
          }
          applied.push_back("window");
        }
        // Assigns only the settings part of the node. What RegexNode holds beyond NodeSettings,
        // such as its children, is not touched.
        static_cast<model::NodeSettings&>(node) = std::move(draft);
        return applied;
      });
  if (!names) return std::unexpected(names.error());
  // Here the draft was written back unchanged, so the node is as before and no event is sent.
  if (names->empty())
    return std::unexpected(std::string(
        "Nothing to update \u2014 provide at least one of: pattern, replacement, summary, search_type, "
        "extra_patterns, extra_replacements, range, window"));
  return changed(*state, session_id,
                 fmt::format("Node '{}' updated: {}. Re-run the node to apply changes.", *node_id, joined(*names)));
}

ToolResult set_replacement(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  auto replacement = required_text(arguments, "replacement");
  if (!replacement) return std::unexpected(replacement.error());
  auto done = with_node(
      *state, session_id, *node_id, [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
        // The kind is checked before the tokens, so an agent that picked the wrong node hears
        // about that first.
        if (node.nodeKind != model::NodeKind::search)
          return std::unexpected(fmt::format(
              "Node '{}' has kind '{}' \u2014 replacement patterns only apply to Search nodes. IMPORTANT: verify the "
              "correct node_id by calling get_tree first; node IDs change between sessions and are easy to confuse.",
              *node_id, kind_title(node.nodeKind)));
        if (!replacement->empty()) {
          // Checks against the patterns the node holds now, which is why it has to happen inside
          // the callback.
          auto unknown = capture_ref::unknown_replacement_tokens(*replacement, node.searchPattern, node.extraPatterns);
          if (!unknown.empty())
            return std::unexpected(fmt::format(
                "Replacement contains unknown token(s): {}. Supported: $0 (whole match), $1..$N (positional), $name "
                "(named group from this node's pattern), $a.N / $a.name / $b.N / $b.name (scoped: a=primary, "
                "b=extras[0], \u2026), $N.M / $name.M (duplicate-slot M). Use $$ for a literal '$'. There is no $line "
                "/ $file / $ts token.",
                joined(unknown)));
        }
        // An empty replacement comes straight here and clears the stored template.
        node.replacePattern = std::move(*replacement);
        return {};
      });
  if (!done) return std::unexpected(done.error());
  return changed(*state, session_id,
                 fmt::format("Replacement pattern updated for node '{}'. Re-run the node to apply.", *node_id));
}

ToolResult set_node_range(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const bool clear = flag_argument(arguments, "clear");
  const auto range = range_of(arguments);
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          node.range = clear ? std::nullopt : range;
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  return changed(*state, session_id, fmt::format("Range constraint updated for node '{}'. Re-run to apply.", *node_id));
}

ToolResult set_node_window(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const bool clear = flag_argument(arguments, "clear");
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          // Tested before start_token, so {"clear": true} is enough to remove the
                          // window.
                          if (clear) {
                            node.window.reset();
                            return {};
                          }
                          auto window = window_of(arguments);
                          // Returning here leaves the node's previous window in place.
                          if (!window)
                            return std::unexpected(
                                std::string("Missing start_token (or pass clear: true to remove window)"));
                          // Nothing is merged with the old window: an end_token left out becomes
                          // "", even if one was set before.
                          node.window = std::move(window);
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  return changed(*state, session_id,
                 fmt::format("Window constraint updated for node '{}'. Re-run to apply.", *node_id));
}

ToolResult set_node_context(const StatePtr& state, const std::string& session_id, const Json& arguments) {
  auto node_id = required_text(arguments, "node_id");
  if (!node_id) return std::unexpected(node_id.error());
  const bool clear = flag_argument(arguments, "clear");
  auto done = with_node(*state, session_id, *node_id,
                        [&](model::RegexTree&, model::RegexNode& node) -> std::expected<void, std::string> {
                          model::NodeContext context;
                          // A missing count is 0, and only the low 32 bits of a larger one are
                          // kept, so 4294967296 also becomes 0.
                          context.linesBefore =
                              static_cast<std::uint32_t>(count_argument(arguments, "lines_before").value_or(0));
                          context.linesAfter =
                              static_cast<std::uint32_t>(count_argument(arguments, "lines_after").value_or(0));
                          context.concatenate = flag_argument(arguments, "concatenate");
                          context.separator = text_argument(arguments, "separator").value_or("");
                          // Zero lines on both sides removes the context, even when a separator or
                          // `concatenate` is given. With lines_before 2 alone, the node gets 2 and
                          // 0, and values from an earlier context are not carried over.
                          if (clear || (context.linesBefore == 0 && context.linesAfter == 0)) node.context.reset();
                          else node.context = std::move(context);
                          return {};
                        });
  if (!done) return std::unexpected(done.error());
  return changed(*state, session_id,
                 fmt::format("Context expansion updated for node '{}'. Re-run to apply.", *node_id));
}

}  // namespace mcp::tools
