#include "mcp/commands.hpp"

#include "command_layer/prefs.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/token.hpp"

namespace mcp {

void register_mcp_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Json;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("mcp_start", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto port, args.required<std::uint16_t>("port"));
    std::string token = resolve_and_persist_mcp_token();
    bool allow = command_layer::prefs::load_settings().mcp.allow_non_local_ollama;
    SABLEMOOR_TRY(auto address, start(port, ctx.state, &ctx.events, std::move(token), allow));
    return address;
  });

  registry.add("mcp_stop", Mode::Async, [](const Args&, CommandContext&) -> Reply {
    if (auto stopped = stop(); !stopped) return std::unexpected(stopped.error());
    return nullptr;
  });

  registry.add("mcp_status", Mode::Sync, [](const Args&, CommandContext&) -> Reply { return status(); });

  registry.add("mcp_set_selected_node", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto session_id, args.required<std::string>("sessionId"));
    SABLEMOOR_TRY(auto node_id, args.required<std::string>("nodeId"));
    update_selected_node(session_id, node_id);
    return nullptr;
  });

  registry.add("mcp_set_selected_capture", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto capture_ref, args.required<std::string>("captureRef"));
    update_selected_capture(capture_ref);
    return nullptr;
  });

  registry.add("mcp_set_llm_history_enabled", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto enabled, args.required<bool>("enabled"));
    set_llm_history_enabled(enabled);
    return nullptr;
  });

  registry.add("mcp_clear_llm_history", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto session_id, args.required<std::string>("sessionId"));
    if (auto cleared = clear_llm_history(session_id); !cleared) return std::unexpected(cleared.error());
    return nullptr;
  });

  registry.add("mcp_regenerate_token", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto token, regenerate_token());
    return token;
  });
}

}  // namespace mcp
