// Filter file commands: `ra_save` writes a session's tree as a filter file,
// `ra_load` replaces a session's tree from one and announces it.
#include "regex_analysis/commands/filter_file.hpp"

#include <unordered_map>
#include <unordered_set>

#include "command_layer/chosen_files.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "regex_analysis/commands/register.hpp"
#include "util/file_extension.hpp"
#include "util/text.hpp"
#include "regex_analysis/formats/session_data_json.hpp"

namespace regex_analysis::commands {

namespace {

// The two placeholders take the file's size, then the cap: a file of 16777217 bytes gives "Filter
// file too large: 16777217 bytes (cap 16777216 bytes / 16 MiB)." The "16 MiB" is fixed text and
// has to follow any change of kTextFileCap.
constexpr std::string_view kFilterTooLarge = "Filter file too large: {} bytes (cap {} bytes / 16 MiB).";

bool is_filter_path(std::string_view path) { return util::has_extension(path, {"tvfilter", "tvsession"}); }

}  // namespace

// Collects ids first and erases last: down the children lists from each agent-made node, then
// along the parent links, then one erase. Take root with child a (agent-made), a with child b, and
// d whose parent is b but which b does not list. The walk finds a and b, the parent pass adds d,
// and root's children end up empty.
void strip_agent_nodes(model::SessionData& data) {
  // Points into data.nodes, so that vector must not change until the walk below is over.
  std::unordered_map<std::string, const model::TreeNodeView*> byId;
  for (const auto& v : data.nodes) byId.emplace(v.id, &v);
  // An agent-made node goes with everything below it.
  std::unordered_set<std::string> stripped;
  std::vector<std::string> stack;
  for (const auto& v : data.nodes)
    if (v.mcpCreated && v.parentId) stack.push_back(v.id);  // the root always stays
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    // An id met twice is expanded once, so overlapping subtrees cost nothing extra and children
    // lists that form a cycle still end.
    if (!stripped.insert(id).second) continue;
    if (auto it = byId.find(id); it != byId.end())
      for (const auto& c : it->second->children) stack.push_back(c);
  }
  // A node whose parent is gone goes too, also when no children list names it.
  for (bool grew = !stripped.empty(); grew;) {
    grew = false;
    // One pass finds a child only when its parent was stripped before the child is reached. With b
    // stripped and the order e (parent d), d (parent b), the first pass adds d, the second e, and
    // the third adds nothing and ends the loop.
    for (const auto& v : data.nodes)
      if (v.parentId && stripped.contains(*v.parentId) && stripped.insert(v.id).second) grew = true;
  }
  if (stripped.empty()) return;
  std::erase_if(data.nodes, [&](const model::TreeNodeView& v) { return stripped.contains(v.id); });
  // The nodes that remain may still name a stripped child, and the saved file would then point at
  // nodes it does not hold.
  for (auto& v : data.nodes) std::erase_if(v.children, [&](const std::string& c) { return stripped.contains(c); });
}

// Works under the registry lock from the snapshot to the write, and changes the tree's path and
// saved state only at the end, so a save that fails at any step leaves both as they were.
std::expected<void, std::string> ra_save(const std::string& sessionId, const std::string& filePath, bool stripAiNodes,
                                         SharedSessions& sessions) {
  auto lock = sessions.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto s = find_session(**lock, sessionId);
  if (!s) return std::unexpected(s.error());
  model::RegexTree& tree = (*s)->tree;
  model::SessionData data = tree.to_session_data();
  // Set in the record alone: the file carries its own path while the tree keeps the old one until
  // the write succeeds.
  data.sessionFilePath = filePath;
  if (stripAiNodes) strip_agent_nodes(data);
  auto text = formats::to_pretty_json(data);
  if (!text) return std::unexpected(fmt::format("Serialization error: {}", text.error()));
  if (auto abs = require_absolute("ra_save", filePath); !abs) return std::unexpected(abs.error());
  if (!is_filter_path(filePath))
    return std::unexpected(fmt::format("ra_save target must end in .tvfilter (got {})", util::quoted(filePath)));
  // Asked before the write, so that a refusal leaves the file on disk untouched.
  if (auto free = (*lock)->filter_file_free(sessionId, filePath); !free) return std::unexpected(free.error());
  if (auto w = write_user_file(filePath, *text); !w) return std::unexpected(w.error());
  // The path is the tree's only once the file holds it.
  tree.sessionFilePath = filePath;
  if (!stripAiNodes) (*lock)->mark_saved(sessionId);
  return {};
}

// The file is read before the lock is taken, so a slow disk does not hold up commands on other
// sessions.
std::expected<void, std::string> ra_load(const std::string& sessionId, const std::string& filePath,
                                         SharedSessions& sessions) {
  if (!is_filter_path(filePath))
    return std::unexpected(fmt::format("ra_load source must end in .tvfilter (got {})", util::quoted(filePath)));
  auto text = read_text_capped(filePath, kFilterTooLarge);
  if (!text) return std::unexpected(text.error());
  auto lock = sessions.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  auto s = find_session(**lock, sessionId);
  if (!s) return std::unexpected(s.error());
  if (auto free = (*lock)->filter_file_free(sessionId, filePath); !free) return std::unexpected(free.error());
  // Parsed in full before the tree is touched: a damaged file is answered with an error and the
  // session keeps its present tree.
  auto data = formats::session_data_from_json(*text);
  if (!data)
    return std::unexpected(fmt::format(
        "Failed to parse session file '{}': {} (the file may have been saved by a different Sablemoor version, "
        "hand-edited, or truncated)",
        filePath, data.error()));
  model::RegexTree& tree = (*s)->tree;
  tree.load_from_session_data(std::move(*data));
  // Set after the load, so that the path the file was read from stands, whatever path its record
  // carries.
  tree.sessionFilePath = filePath;
  (*lock)->mark_saved(sessionId);
  return {};
}

namespace {

Reply save_command(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto filePath, args.required<std::string>("filePath"));
  SABLEMOOR_TRY(auto strip, args.optional_or<bool>("stripAiNodes", false));
  // Remembering comes after a successful save and cannot undo it: a problem there is answered as a
  // warning, not as a failure.
  if (auto done = ra_save(sessionId, filePath, strip, sessions_of(ctx)); !done) return std::unexpected(done.error());
  // The user saved it here: it opens again in later runs.
  return saved_with(command_layer::chosen_files::chosen_files_of(ctx.state).remember(filePath));
}

Reply load_command(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto sessionId, args.required<std::string>("sessionId"));
  SABLEMOOR_TRY(auto filePath, args.required<std::string>("filePath"));
  // A failed load returns here, so the event below goes out only for a tree that was replaced, and
  // after ra_load has let go of the registry lock.
  SABLEMOOR_TRY(auto done, null_or(ra_load(sessionId, filePath, sessions_of(ctx))));
  ctx.events.emit("session://loaded", Json(sessionId));
  return done;
}

}  // namespace

void register_filter_file_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_save", Mode::Sync, save_command);
  r.add("ra_load", Mode::Sync, load_command);
}

}  // namespace regex_analysis::commands
