/*
 * Adds three synchronous handlers: one answers from the configuration kept in the shared state,
 * one ends the process through shut_down, one writes a line to standard error.
 */
#include "app/launch_commands.hpp"

#include <unistd.h>

#include <cstdio>

#include "app/cli_launch.hpp"
#include "app/shutdown.hpp"

namespace app {

void register_launch_commands(command_layer::CommandRegistry& registry) {
  using namespace command_layer;
  registry.add("get_launch_config", Mode::Sync, [](const Args&, CommandContext& ctx) -> Reply {
    return cli_launch::to_json(ctx.state.get<cli_launch::LaunchConfig>());
  });
  // Sync, because shut_down joins the pool of asynchronous commands and must not run on one of its
  // workers.
  registry.add("exit_app", Mode::Sync, [](const Args& args, CommandContext& ctx) -> Reply {
    SABLEMOOR_TRY(auto code, args.required<std::int32_t>("code"));
    // The page's browser goes first, so that nothing of this program runs on.
    shut_down(ctx.state);
    // _exit flushes no stdio buffers and runs no static destructors, so pending output is written
    // out here.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  });
  registry.add("headless_log_error", Mode::Sync, [](const Args& args, CommandContext&) -> Reply {
    SABLEMOOR_TRY(auto message, args.required<std::string>("message"));
    std::fprintf(stderr, "[Sablemoor] %s\n", message.c_str());
    std::fflush(stderr);
    return nullptr;
  });
}

}  // namespace app
