#include "app/start.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_launch.hpp"
#include "app/command_setup.hpp"
#include "app/runtime.hpp"

namespace app {

int run(int argc, char** argv) {
  std::string program = argc > 0 ? argv[0] : "sablemoor";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto parsed = cli_launch::parse_command_line(args);
  if (!parsed) {
    std::fprintf(stderr, "Error: %s\n%s", parsed.error().c_str(),
                 cli_launch::usage_text(program).c_str());
    return 1;
  }
  if (parsed->help) {
    std::fputs(cli_launch::usage_text(program).c_str(), stderr);
    return 0;
  }
  if (parsed->threads) runtime::set_thread_count(*parsed->threads);

  SharedState state;
  build_shared_state(state, parsed->config);
  NullEventSink events;
  CommandRegistry registry(state, events);
  register_all_commands(registry);
  // The page host and its bridge start here once the shell lands.
  std::fprintf(stderr, "[Sablemoor] no page host is available in this build\n");
  return 0;
}

}  // namespace app
