/*
 * Registers the handlers that turn interface arguments into calls on the agent server and its
 * shared state. A handler answers with a value, with null when there is nothing to report, or with
 * an error text. The selection and history flag handlers succeed even with no server running,
 * while stopping and clearing a history then fail. The batch is kept apart from the running
 * server, so it can be set at any time.
 */
#include "mcp/commands.hpp"

#include "command_layer/prefs.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"
#include "mcp/token.hpp"

namespace mcp {

namespace {

// One workspace of the batch from its object: `name`, `filePath` and
// `status` are texts; `sessionId` is a text, or null for a row without one.
std::expected<McpWorkspace, std::string> workspace_of(const command_layer::Args& args, const command_layer::Json& item,
                                                      std::size_t index) {
  // Names the row in error texts by its zero-based index: the third row is "workspaces[2]".
  const std::string where = fmt::format("workspaces[{}]", index);
  if (!item.is_object()) return std::unexpected(args.fail(where, "expected an object"));
  McpWorkspace w;
  // Each key is paired with the member it fills, so the three required texts share one check. An
  // absent key, a null and a number are all refused; an empty string is accepted.
  for (auto [key, field] : {std::pair{"name", &w.name}, std::pair{"filePath", &w.file_path},
                            std::pair{"status", &w.status}}) {
    auto it = item.find(key);
    if (it == item.end() || !it->is_string())
      return std::unexpected(args.fail(where, fmt::format("{} must be a string", key)));
    *field = it->get<std::string>();
  }
  // An absent member and a null are treated alike: session_id keeps its default.
  if (auto it = item.find("sessionId"); it != item.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(args.fail(where, "sessionId must be a string or null"));
    w.session_id = it->get<std::string>();
  }
  return w;
}

}  // namespace

void register_mcp_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Json;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("mcp_start", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto port, args.required<std::uint16_t>("port"));
    std::string token = resolve_and_persist_mcp_token();
    // Read at each start and handed to the server as an argument, so a start uses the setting as
    // it is stored at that moment.
    bool allow = command_layer::prefs::load_settings().mcp.allow_non_local_ollama;
    SABLEMOOR_TRY(auto address, start(port, ctx.state, &ctx.events, std::move(token), allow));
    return address;
  });

  // The one command here registered as Async; its stop() gives the server a grace period to end.
  registry.add("mcp_stop", Mode::Async, [](const Args&, CommandContext& ctx) -> Reply {
    if (auto stopped = stop(ctx.state); !stopped) return std::unexpected(stopped.error());
    return nullptr;
  });

  registry.add("mcp_status", Mode::Sync, [](const Args&, CommandContext& ctx) -> Reply { return status(ctx.state); });

  // A null answer does not prove that the selection was kept: without a running server the update
  // is dropped.
  registry.add("mcp_set_selected_node", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto session_id, args.required<std::string>("sessionId"));
    SABLEMOOR_TRY(auto node_id, args.required<std::string>("nodeId"));
    update_selected_node(ctx.state, session_id, node_id);
    return nullptr;
  });

  registry.add("mcp_set_selected_capture", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto capture_ref, args.required<std::string>("captureRef"));
    update_selected_capture(ctx.state, capture_ref);
    return nullptr;
  });

  registry.add("mcp_set_llm_history_enabled", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto enabled, args.required<bool>("enabled"));
    set_llm_history_enabled(ctx.state, enabled);
    return nullptr;
  });

  // Unlike the setters above, this reports an error when no server runs, because the history is
  // reached through the server's state.
  registry.add("mcp_clear_llm_history", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto session_id, args.required<std::string>("sessionId"));
    if (auto cleared = clear_llm_history(ctx.state, session_id); !cleared) return std::unexpected(cleared.error());
    return nullptr;
  });

  // The workspace manager loaded a workspace file: its rows become the batch
  // that the agent server (running now or started later) works on.
  registry.add("mcp_set_batch", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto batch_path, args.optional<std::string>("batchPath"));
    SABLEMOOR_TRY(auto items, args.required<Json>("workspaces"));
    if (!items.is_array()) return std::unexpected(args.fail("workspaces", "expected an array"));
    // Filled locally first, so a bad row returns its error while the shared batch still holds the
    // former rows. Only a complete batch replaces the old one, as a whole and under its lock; an
    // empty array therefore clears the rows.
    McpBatch batch;
    if (batch_path) batch.batch_path = std::filesystem::path(*batch_path);
    for (std::size_t i = 0; i < items.size(); ++i) {
      SABLEMOOR_TRY(auto w, workspace_of(args, items[i], i));
      batch.workspaces.push_back(std::move(w));
    }
    *process_batch(ctx.state)->lock_even_if_poisoned() = std::move(batch);
    return nullptr;
  });

  // Uses neither arguments nor context: the handler itself passes nothing to a running server,
  // whose token was given to it by start().
  registry.add("mcp_regenerate_token", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto token, regenerate_token());
    return token;
  });
}

}  // namespace mcp
