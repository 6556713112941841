#include "commands/prefs_commands.hpp"

#include <mutex>

#include "command_layer/prefs.hpp"
#include "util/path_display.hpp"

namespace commands::prefs_commands {

using namespace command_layer::prefs;

namespace {
std::mutex g_receiver_mutex;
std::function<void(bool)> g_receiver;

void hand_to_agent_server(bool allow) {
  std::function<void(bool)> receiver;
  {
    std::lock_guard lock(g_receiver_mutex);
    receiver = g_receiver;
  }
  if (receiver) receiver(allow);
}
}  // namespace

void set_allow_non_local_ollama_receiver(std::function<void(bool)> receiver) {
  std::lock_guard lock(g_receiver_mutex);
  g_receiver = std::move(receiver);
}

void register_prefs_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("prefs_load", Mode::Sync,
               [](const Args&, CommandContext&) -> Reply { return to_json(load()); });

  registry.add("prefs_save", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto value, args.required<Json>("prefs"));
    auto record = from_json(value, nullptr);
    if (!record) return std::unexpected(args.fail("prefs", record.error()));
    // The trusted list changes only through the trust commands.
    record->workspace = load().workspace;
    if (auto r = save(*record); !r) return std::unexpected(r.error());
    hand_to_agent_server(record->mcp.allow_non_local_ollama);
    return nullptr;
  });

  registry.add("prefs_path", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto path, prefs_file_path());
    return util::path_display::display(path);
  });

  registry.add("default_report_directory", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto dir, default_report_directory());
    return util::path_display::display(dir);
  });
}

}  // namespace commands::prefs_commands
