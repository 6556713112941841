/*
 * Answers four interface commands from the stored preferences record, all of them synchronously.
 * Loading and path lookup pass a result straight through, while saving parses the incoming JSON,
 * puts back the freshly loaded workspace section, writes the record and only then hands one switch
 * on through the shared state. An error ends a command at once as the error side of its reply.
 */
#include "commands/prefs_commands.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "util/os_error.hpp"
#include "util/path_display.hpp"

namespace commands::prefs_commands {

using namespace command_layer::prefs;

namespace {
// A state without the receiver and a receiver whose function is empty are both accepted; nothing
// is called then.
void hand_to_agent_server(const command_layer::SharedState& state, bool allow) {
  if (auto receiver = state.share<AllowNonLocalOllamaReceiver>(); receiver && receiver->receive)
    receiver->receive(allow);
}
}  // namespace

void register_prefs_commands(command_layer::CommandRegistry& registry) {
  using command_layer::Args;
  using command_layer::CommandContext;
  using command_layer::Mode;
  using command_layer::Reply;

  registry.add("prefs_load", Mode::Sync,
               [](const Args&, CommandContext&) -> Reply { return to_json(load()); });

  registry.add("prefs_save", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto value, args.required<Json>("prefs"));
    auto record = from_json(value, nullptr);
    if (!record) return std::unexpected(args.fail("prefs", record.error()));
    // The trusted list changes only through the trust commands.
    record->workspace = load().workspace;
    if (auto r = save(*record); !r) return std::unexpected(r.error());
    // Comes after the save, so a record that could not be parsed or stored never reaches the
    // receiver.
    hand_to_agent_server(ctx.state, record->mcp.allow_non_local_ollama);
    return nullptr;
  });

  registry.add("prefs_path", Mode::Sync, [](const Args&, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto path, prefs_file_path());
    return util::path_display::display(path);
  });

  // With `create` true the folder is made when missing (a save is about to
  // suggest a file in it); the error then names the folder.
  registry.add("default_report_directory", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto create, args.optional_or<bool>("create", false));
    SABLEMOOR_TRY(auto dir, default_report_directory());
    if (create) {
      std::error_code ec;
      // A folder that already exists leaves `ec` clear, so asking again succeeds. Without `create`
      // the path is returned whether or not it exists.
      std::filesystem::create_directories(dir, ec);
      if (ec)
        return std::unexpected(fmt::format("Could not create the report folder {}: {}", util::path_display::display(dir),
                                           util::os_error(ec.value())));
    }
    return util::path_display::display(dir);
  });
}

}  // namespace commands::prefs_commands
