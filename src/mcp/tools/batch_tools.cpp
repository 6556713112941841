// Agent tools over the batch of workspaces the agent server holds:
// `list_batch_workspaces`, `add_search_to_batch` (one search node in the
// tree of every selected workspace) and `get_aggregate_results` (rows of one
// node per workspace, shared out under one limit). The batch's mutex is
// always taken before the session registry's.
#include <map>
#include <vector>

#include "mcp/tool_content.hpp"
#include "mcp/tools/capture_ref.hpp"
#include "mcp/tools/search_arguments.hpp"
#include "mcp/tools/tool_frame.hpp"
#include "mcp/tools/tool_slots.hpp"
#include "util/text.hpp"

namespace mcp::tools {

namespace {

namespace model = regex_analysis::model;

// Counts rows over all workspaces together, not per workspace; it applies when the call gives no
// limit.
constexpr std::uint64_t kDefaultLimit = 100;

// Copies of what is needed from one workspace, taken while the batch is locked so that the work on
// its session can run after that lock is released. add_search_to_batch leaves node_id empty,
// because each tree hands out its own id.
struct Target {
  std::string workspace;
  std::string session_id;
  std::string node_id;
};

// An absent search_type means pcre2. Names are compared case by case, so "ripgrep" is refused
// rather than mapped to a near match.
std::expected<model::SearchType, std::string> strict_search_type(const Json& arguments) {
  auto name = text_argument(arguments, "search_type");
  if (!name || *name == "pcre2") return model::SearchType::pcre2;
  if (*name == "ripGrep") return model::SearchType::ripGrep;
  if (*name == "ripGrepPcre2") return model::SearchType::ripGrepPcre2;
  return std::unexpected(
      fmt::format("search_type must be one of: pcre2, ripGrep, ripGrepPcre2 (got {})", util::quoted(*name)));
}

// The result points into the batch's own vector, so it may be used only while the caller still
// holds the batch lock. Where two workspaces share a name, the earlier one is found.
const McpWorkspace* first_named(const McpBatch& batch, const std::string& name) {
  for (const auto& w : batch.workspaces)
    if (w.name == name) return &w;
  return nullptr;
}

}  // namespace

ToolResult list_batch_workspaces(const StatePtr& state, const std::string&, const Json&) {
  constexpr const char* kNoBatch =
      "No batch loaded. In CLI mode start with --mcp batch.tvbatch. In GUI mode load a batch via the Workspace "
      "Manager.";
  if (!state->batch) return protocol::text_content(kNoBatch);
  auto batch = state->batch->lock_even_if_poisoned();
  // A batch without workspaces is answered like no batch at all, as ordinary text and not as an
  // error.
  if (batch->workspaces.empty()) return protocol::text_content(kNoBatch);
  Json list = Json::array();
  for (const auto& w : batch->workspaces) {
    Json item = Json::object();
    item["file_path"] = w.file_path;
    item["name"] = w.name;
    // An empty id is shown as null, which tells the agent that the batch tools will pass this
    // workspace over.
    item["session_id"] = w.session_id.empty() ? Json(nullptr) : Json(w.session_id);
    item["status"] = w.status;
    list.push_back(std::move(item));
  }
  Json answer = Json::object();
  answer["batch_path"] = batch->batch_path ? Json(batch->batch_path->string()) : Json(nullptr);
  answer["workspaces"] = std::move(list);
  return protocol::json_content(answer);
}

ToolResult add_search_to_batch(const StatePtr& state, const std::string&, const Json& arguments) {
  // All arguments are checked before the first tree is touched, so a call refused for its
  // arguments leaves every workspace unchanged.
  auto parent_id = required_text(arguments, "parent_id");
  if (!parent_id) return std::unexpected(parent_id.error());
  auto pattern = required_text(arguments, "pattern");
  if (!pattern) return std::unexpected(pattern.error());
  const std::string replacement = text_argument(arguments, "replacement").value_or("");
  const auto summary = text_argument(arguments, "summary");
  auto search_type = strict_search_type(arguments);
  if (!search_type) return std::unexpected(search_type.error());
  const Json* names = argument(arguments, "workspaces");
  // Unset selects every workspace, while an empty array is a selection that matches none. A
  // selected name that fits no workspace yields no target and no entry in the errors.
  std::optional<std::vector<std::string>> selected;
  if (names && names->is_array()) selected = string_elements(names);
  const auto extra_patterns = string_elements(argument(arguments, "extra_patterns"));
  const auto extra_replacements = string_elements(argument(arguments, "extra_replacements"));
  std::optional<model::NodeRange> range;
  if (const Json* r = argument(arguments, "range"); r && r->is_object()) range = range_of(*r);
  std::optional<model::NodeWindow> window;
  // An explicit null counts as leaving the window out; any other value must be readable by
  // window_of, or the whole call is refused.
  if (const Json* w = argument(arguments, "window"); w && !w->is_null()) {
    window = window_of(*w);
    if (!window)
      return std::unexpected(std::string(
          "window object missing required field 'start_token'. Omit `window` or pass null to skip."));
  }
  if (!replacement.empty()) {
    auto unknown = capture_ref::unknown_replacement_tokens(replacement, *pattern, extra_patterns);
    if (!unknown.empty())
      return std::unexpected(fmt::format(
          "replacement contains unknown token(s): {}. See add_search for supported forms.", joined(unknown)));
  }
  if (auto bad = first_unknown(extra_replacements, *pattern, extra_patterns))
    return std::unexpected(
        fmt::format("extra_replacements[{}] contains unknown token(s): {}.", bad->first, joined(bad->second)));

  // The batch lock lasts only for this block, and the loop below works on the copies. With no
  // batch the list stays empty and the answer reports 0 nodes.
  std::vector<Target> targets;
  if (state->batch) {
    auto batch = state->batch->lock_even_if_poisoned();
    for (const auto& w : batch->workspaces) {
      if (w.session_id.empty()) continue;
      if (selected && std::find(selected->begin(), selected->end(), w.name) == selected->end()) continue;
      targets.push_back({w.name, w.session_id, {}});
    }
  }

  Json errors = Json::array();
  Json node_map = Json::object();
  // One workspace's failure is recorded and the loop goes on, so a call can succeed in part: with
  // three targets of different names and one failure, node_map has two entries and errors has one.
  auto fail = [&](const std::string& workspace, std::string error) {
    Json e = Json::object();
    e["error"] = std::move(error);
    e["workspace"] = workspace;
    errors.push_back(std::move(e));
  };
  auto* sessions = sessions_of(*state);
  for (const auto& target : targets) {
    if (!sessions) {
      fail(target.workspace, "session not found");
      continue;
    }
    // Taken afresh for each workspace and released at the end of each pass, so the registry is not
    // held for the whole batch.
    auto lock = sessions->lock_for_command();
    if (!lock) {
      fail(target.workspace, lock.error());
      continue;
    }
    auto* session = (*lock)->get_session(target.session_id);
    if (!session) {
      fail(target.workspace, "session not found");
      continue;
    }
    // The same parent_id goes to every tree; a refusal by one tree is reported for its workspace
    // alone.
    auto id = session->tree.add_node(*parent_id, *pattern, replacement, *search_type);
    if (!id) {
      fail(target.workspace, id.error());
      continue;
    }
    // The id was handed out just above under the same lock, which is why the node is dereferenced
    // without a test.
    model::RegexNode& node = *session->tree.node(*id);
    // Optional settings are written only when given, so the node otherwise keeps what add_node
    // set.
    if (summary) node.summary = *summary;
    if (!extra_patterns.empty()) node.extraPatterns = extra_patterns;
    if (!extra_replacements.empty()) node.extraReplacements = extra_replacements;
    if (range) node.range = range;
    if (window) node.window = window;
    node_map[target.workspace] = *id;
  }
  Json answer = Json::object();
  answer["errors"] = std::move(errors);
  // The size must be read before the next statement moves node_map away; in the other order the
  // message would count 0 nodes.
  answer["message"] =
      fmt::format("{} nodes created. Use run_search per session or poll get_run_status after running.", node_map.size());
  answer["node_map"] = std::move(node_map);
  return protocol::json_content(answer);
}

ToolResult get_aggregate_results(const StatePtr& state, const std::string&, const Json& arguments) {
  const Json* map = argument(arguments, "node_id_map");
  if (!map || !map->is_object())
    return std::unexpected(std::string("Missing node_id_map (workspace\u2192node_id object)"));
  const std::uint64_t limit = count_argument(arguments, "limit").value_or(kDefaultLimit);
  // nlohmann's object is a sorted map: its entries come in ascending key order.
  std::vector<Target> targets;
  // Entries with a value that is not text, an unknown name or a workspace without a session make
  // no target, so they do not lower the share of the others.
  if (state->batch) {
    auto batch = state->batch->lock_even_if_poisoned();
    for (const auto& [name, value] : map->items()) {
      if (!value.is_string()) continue;
      const McpWorkspace* w = first_named(*batch, name);
      if (w && !w->session_id.empty()) targets.push_back({name, w->session_id, value.get<std::string>()});
    }
  }
  auto* sessions = sessions_of(*state);
  Json results = Json::array();
  // Whole-number division: a limit of 100 over three targets gives 33 each, 99 at most, and what
  // one workspace leaves unused is not passed on. The test for no targets avoids dividing by zero.
  const std::uint64_t share = targets.empty() ? 0 : limit / targets.size();
  for (const auto& target : targets) {
    if (!sessions) break;
    {
      auto lock = sessions->lock_for_command();
      // A failed lock ends the gathering but not the call: rows already collected are still
      // returned.
      if (!lock) break;
      const auto* session = (*lock)->get_session(target.session_id);
      const auto* node = session ? session->tree.node(target.node_id) : nullptr;
      // A node whose rows are on disk adds no rows here, yet its count still appears in the
      // statistics below.
      if (node && !node->spill) {
        const auto& rows = node->rows();
        const std::uint64_t take = std::min<std::uint64_t>(share, rows.size());
        for (std::uint64_t i = 0; i < take; ++i) {
          const auto row = rows[i];
          Json item = Json::object();
          item["line_number"] = row.lineNumber;
          item["named_captures"] = Json::object();
          for (const auto& [name, value] : row.scopedCaptures) item["named_captures"][name] = value;
          item["text"] = row.displayText;
          item["workspace"] = target.workspace;
          results.push_back(std::move(item));
        }
        // Asked once the rows have been read. An error here fails the whole call and drops the
        // rows gathered from earlier workspaces too.
        if (auto readable = rows.check_log(); !readable) return std::unexpected(readable.error());
      }
    }
    // With 100 over four targets, 25 each, this is reached only after the last one; a limit of 0
    // stops after the first.
    if (results.size() >= limit) break;
  }
  // Covers every entry of the map, including those that made no target, which get a count of 0.
  // The count is the node's full number of rows, so 250 may stand beside 33 returned.
  Json stats = Json::array();
  {
    // Stands in when no batch is loaded, so the loop below needs no second path: each name is
    // simply not found.
    static const McpBatch kNoWorkspaces;
    // Held for the whole loop because first_named returns a pointer into the batch. The registry
    // lock is taken inside it, which keeps the lock order.
    std::optional<util::Guarded<McpBatch>::Lock> held;
    if (state->batch) held.emplace(state->batch->lock_even_if_poisoned());
    const McpBatch& batch = held ? **held : kNoWorkspaces;
    for (const auto& [name, value] : map->items()) {
      Json item = Json::object();
      const std::string node_id = value.is_string() ? value.get<std::string>() : std::string();
      const McpWorkspace* w = first_named(batch, name);
      std::uint64_t count = 0;
      if (w && sessions) {
        if (auto lock = sessions->lock_for_command()) {
          const auto* session = (*lock)->get_session(w->session_id);
          const auto* node = session ? session->tree.node(node_id) : nullptr;
          if (node) count = node->rows().size();
        }
      }
      item["node_id"] = node_id;
      item["result_count"] = count;
      item["workspace"] = name;
      stats.push_back(std::move(item));
    }
  }
  Json answer = Json::object();
  // Read before results is moved into the answer on the next line.
  answer["total_returned"] = results.size();
  answer["results"] = std::move(results);
  answer["workspace_stats"] = std::move(stats);
  return protocol::json_content(answer);
}

}  // namespace mcp::tools
