#include "app/start.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/batch_paths.hpp"
#include "app/cli_launch.hpp"
#include "app/command_setup.hpp"
#include "app/end_signals.hpp"
#include "app/setup_hook.hpp"
#include "app/shutdown.hpp"
#include "file_model/index_cache.hpp"
#include "app/test_mode.hpp"
#include "app/workspace_batch.hpp"
#include "command_layer/clipboard.hpp"
#include "command_layer/runtime.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "shell/app_context.hpp"
#include "shell/automation/automation_bridge.hpp"
#include "shell/bridge_server.hpp"
#include "shell/bridge_token.hpp"
#include "shell/dispatcher.hpp"
#include "shell/event_hub.hpp"
#include "shell/gtk_clipboard.hpp"
#include "shell/headless_host.hpp"
#include "shell/host_choice.hpp"
#include "shell/window_host.hpp"
#include "util/os_error.hpp"
#include "util/unicode_space.hpp"

namespace app {

namespace {

using command_layer::Clipboard;
using command_layer::CommandRegistry;
using command_layer::NullEventSink;
using command_layer::SharedState;
using shell::MainWindow;

constexpr std::size_t kContextStack = 8u << 20;  // 8 MiB
constexpr int kStartFailure = 101;
constexpr int kBatchFailure = 1;

bool is_batch(const std::string& mode) { return mode == "headlessBatchFile" || mode == "headlessLogSession"; }

void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// A headless batch whose workspace file cannot be read, or whose report
// folder cannot be there, fails before any page host starts.
std::expected<void, std::string> check_batch_paths(const cli_launch::LaunchConfig& config) {
  if (config.mode == "headlessBatchFile" && config.batchfile) {
    if (auto r = batch_paths::check_workspace_file(*config.batchfile); !r) return r;
  }
  if (config.report_dir) {
    auto made = batch_paths::ensure_report_dir(*config.report_dir);
    if (!made) return std::unexpected(made.error());
    if (*made) {
      const std::string folder(util::trim_unicode(*config.report_dir));
      line(fmt::format("[batch] created the report folder {}", quoted_path(folder)));
    }
  }
  return {};
}

// Other threads may already run: end without running static destructors.
[[noreturn]] void fail_start(const std::string& text) {
  line(text);
  std::fflush(stdout);
  std::_Exit(kStartFailure);
}

struct ContextJob {
  std::optional<shell::AppContext> context;
  std::optional<std::string> error;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context.emplace(shell::build_app_context());
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// Builds the application context on a thread with an 8 MiB stack and waits
// for it; either failure ends the process with code 101.
shell::AppContext build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail_start(fmt::format("unable to create thread with 8MiB stack: {}", util::os_error(rc)));
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!job.context)
    fail_start(fmt::format("[Sablemoor] the generated application context failed during creation: {}",
                           job.error.value_or("unknown failure")));
  return std::move(*job.context);
}

std::expected<std::uint16_t, std::string> bridge_port_from_env() {
  const char* v = std::getenv("SABLEMOOR_BRIDGE_PORT");
  if (!v || !*v) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(v, &end, 10);
  if (errno || *end || n > 65535 || *v < '0' || *v > '9')
    return std::unexpected(fmt::format("SABLEMOOR_BRIDGE_PORT must be a port number, not \"{}\"", v));
  return static_cast<std::uint16_t>(n);
}

// The automation bridge of test mode, and the window it takes screenshots
// of, once there is one; kept in the shared state in test mode.
struct TestAutomation {
  std::unique_ptr<shell::automation::AutomationBridge> bridge;
  std::atomic<shell::WindowHost*> window{nullptr};
};

// The orderly end of every path that ends the program itself.
[[noreturn]] void end_program(SharedState& state, int code) {
  shut_down(state);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void run_hook(const SetupValues& values, SharedState& state, MainWindow* window) {
  SetupShell shell;
  shell.window = window;
  shell.resource_dir = executable_dir;
  // MCP server mode serves nothing but its agent server: without it the
  // process would only sit idle, so it ends, saying why.
  if (state.get<cli_launch::LaunchConfig>().mode == "mcpServer") {
    shell.agent_server_failed = [&state] {
      line("[Sablemoor] MCP server mode ends: its agent server could not start");
      end_program(state, 1);
    };
  }
  shell.grant_test_capability = [&state]() -> std::expected<void, std::string> {
    const auto automation = state.share<TestAutomation>();
    if (!automation) return std::unexpected(std::string("the automation bridge is not registered"));
    automation->bridge->grant();
    return {};
  };
  if (auto r = run_setup_hook(values, state, shell); !r) fail_start(fmt::format("[Sablemoor] {}", r.error()));
}

// No page host: the page's address goes to standard output for a browser
// (or a test) to open, and the process serves until the page ends it or
// SIGTERM or SIGINT asks it to end, which it then does in order. A batch
// ended that way has not finished, so it ends with 1.
[[noreturn]] void run_without_page_host(const SetupValues& values, SharedState& state,
                                        shell::BridgeServer& bridge) {
  if (auto r = end_signals::install(); !r)
    fail_start(fmt::format("[Sablemoor] running the application failed: {}", r.error()));
  const bool batch = is_batch(state.get<cli_launch::LaunchConfig>().mode);
  std::printf("Sablemoor interface: %s\n", bridge.page_url().c_str());
  std::fflush(stdout);
  if (batch)
    line("[batch] no page host runs (SABLEMOOR_SHELL=none): the batch starts when a browser opens the interface "
         "address printed on standard output, and ends the program when it is done");
  run_hook(values, state, nullptr);
  const int sig = end_signals::wait();
  if (batch) line(fmt::format("[Sablemoor] the batch was ended by {} before it finished", end_signals::name(sig)));
  end_program(state, batch ? kBatchFailure : 0);
}

// The window: its loop owns the main thread until the window closes.
[[noreturn]] void run_window(const SetupValues& values, SharedState& state, const shell::AppContext& context,
                             shell::BridgeServer& bridge, shell::EventHub& events) {
  shell::WindowHost window(context, bridge, events);
  if (auto r = window.init(); !r) fail_start(fmt::format("[Sablemoor] running the application failed: {}", r.error()));
  bridge.set_host_services(&window);
  state.put<Clipboard>(std::make_shared<shell::WindowClipboard>());
  const auto automation = state.share<TestAutomation>();
  if (automation) automation->window.store(&window);
  window.run([&] { run_hook(values, state, &window); });
  if (automation) automation->window.store(nullptr);
  end_program(state, 0);
}

// Headless Chromium runs the page; the page ends the process (exit_app).
[[noreturn]] void run_headless(const SetupValues& values, SharedState& state, shell::BridgeServer& bridge) {
  shell::HeadlessHost browser;
  if (auto r = browser.start(bridge.page_url()); !r)
    fail_start(fmt::format("[Sablemoor] running the application failed: {}", r.error()));
  run_hook(values, state, nullptr);
  std::string how = browser.wait();
  browser.stop();
  shut_down(state);
  line(fmt::format("[shell] headless Chromium ended ({}) before the page ended the program", how));
  std::fflush(stdout);
  std::_Exit(1);
}

// Opens the automation bridge's two ports; a problem there is its own line
// and the program runs on.
void start_automation(std::uint16_t port, TestAutomation& test, shell::Dispatcher& dispatcher,
                      shell::BridgeServer& bridge) {
  auto& automation = test.bridge;
  automation->attach(dispatcher, bridge.token(), {bridge.origin(), fmt::format("http://localhost:{}", bridge.port())},
                     [&test]() -> std::expected<std::string, std::string> {
                       shell::WindowHost* w = test.window.load();
                       if (!w) return std::unexpected(std::string("screenshots need the window (SABLEMOOR_SHELL=window)"));
                       return w->snapshot_png();
                     });
  if (auto r = automation->start(); !r) line(fmt::format("[test-mode] automation bridge: {}", r.error()));
  const char* given = std::getenv("SABLEMOOR_TEST_MODE_TOKEN");
  if (!given || !*given) {
    auto token = automation->token();
    if (auto path = shell::automation::publish_token(token, port); path)
      line(fmt::format("[test-mode] automation token written to {}", *path));
    else
      line(fmt::format("[test-mode] automation token could not be written: {}", path.error()));
  }
}

// Both loopback servers hold every connection a client opens, idle ones
// too, until their gate closes it: the soft limit of open files is raised
// to the hard one, so that a few thousand of them do not leave the next
// client unaccepted. Nothing here waits on descriptors through select().
void allow_many_connections() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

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
  if (parsed->threads) command_layer::runtime::set_thread_count(*parsed->threads);
  allow_many_connections();
  cli_launch::LaunchConfig config = parsed->config;
  // The workspace file named on the command line is the user's choice, like
  // a file picked in the open dialog: the page reads it by its absolute path.
  bool batchfile_picked = false;
  if (config.batchfile && !config.batchfile->empty()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(*config.batchfile, ec);
    if (!ec) {
      config.batchfile = absolute.lexically_normal().string();
      batchfile_picked = true;
    }
  }

  if (is_batch(config.mode)) {
    if (auto r = check_batch_paths(config); !r) {
      line(fmt::format("[Sablemoor] {}", r.error()));
      return kBatchFailure;
    }
  }

  // Plug-ins: the native dialogs are served by the page host (see
  // shell::HostServices); then, in test mode, the automation bridge.
  if (auto port = config.test_mode_port) {
    line(fmt::format("[test-mode] ENABLED — automation MCP on http://127.0.0.1:{}/mcp (WS {}). Launch without {} "
                     "to run normally.",
                     *port, *port + 1, "-enable_test_mode"));
  }

  SharedState state;
  build_shared_state(state, config);
  if (auto port = config.test_mode_port) {
    auto automation = std::make_shared<TestAutomation>();
    automation->bridge = std::make_unique<shell::automation::AutomationBridge>(
        shell::automation::config_for_port(*port), shell::automation::automation_token());
    state.put(std::move(automation));
  }
  if (batchfile_picked)
    command_layer::write_guard::vouched_of(state).record_dialog_pick(*config.batchfile,
                                                                     command_layer::write_guard::Pick::Open);
  // Sidecar writes that an earlier process's end cut short leave temporaries
  // in the cache folder; those older than a few minutes belong to no write.
  if (auto swept = file_model::index_cache::sweep_stale_temporaries(std::chrono::minutes(10)); !swept)
    std::fprintf(stderr, "[index_cache] sweep of temporaries skipped: %s\n", swept.error().c_str());

  const SetupValues setup = SetupValues::from(config);
  NullEventSink no_events;
  CommandRegistry registry(state, no_events);
  register_all_commands(registry);
  shell::EventHub events;
  registry.set_events(events);
  // MCP server mode with a workspace file it cannot read ends, as a batch
  // does, rather than serve an empty batch in its place.
  if (config.mode == "mcpServer" && config.batchfile && !config.batchfile->empty()) {
    if (auto loaded = load_workspace_batch(registry, *config.batchfile); !loaded) {
      line(fmt::format("[MCP] batch not loaded: {}", loaded.error()));
      end_program(state, kBatchFailure);
    }
  }

  shell::AppContext context = build_context_on_own_thread();
  if (config.test_mode_port) {
    shell::csp::relax_csp_for_bridge(context.csp);
    line("[test-mode] CSP script-src relaxed with 'unsafe-eval' for the automation bridge (this process only)");
  }

  // Building the application: the page host and the bridge it loads.
  auto host = shell::choose_host(std::getenv("SABLEMOOR_SHELL"), shell::display_present(), config.mode);
  if (!host) fail_start(fmt::format("[Sablemoor] running the application failed: {}", host.error()));
  auto bridge_port = bridge_port_from_env();
  if (!bridge_port) fail_start(fmt::format("[Sablemoor] running the application failed: {}", bridge_port.error()));
  shell::Dispatcher dispatcher(registry);
  shell::BridgeServer bridge(context, dispatcher, events, shell::bridge_token::generate());
  if (auto bound = bridge.start(*bridge_port); !bound)
    fail_start(fmt::format("[Sablemoor] running the application failed: {}", bound.error()));
  if (auto automation = state.share<TestAutomation>())
    start_automation(*config.test_mode_port, *automation, dispatcher, bridge);

  switch (*host) {
    case shell::HostKind::Window: run_window(setup, state, context, bridge, events);
    case shell::HostKind::Headless: run_headless(setup, state, bridge);
    case shell::HostKind::None: break;
  }
  run_without_page_host(setup, state, bridge);
}

}  // namespace app
