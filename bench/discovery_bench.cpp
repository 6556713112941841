// Times pattern discovery on the root of a session over a large log through
// the `ra_discover_patterns` command (the source read once, 5,000 lines at a
// time), after the log has been opened with `open_file`, and reports the
// peak memory of the process after each step.
//   bench_discovery <log> <maxLines>
// Prints one line of key=value pairs.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_clock.hpp"
#include "command_layer/command_registry.hpp"
#include "commands/log_file_commands.hpp"
#include "file_model/session.hpp"
#include "regex_analysis/commands/register.hpp"
#include "regex_analysis/session/sessions.hpp"
#include "regex_analysis/commands/spill_file_ledger.hpp"
#include "regex_analysis/model/run_control.hpp"

namespace {

using bench::ms_since;
using bench::peak_rss_kb;

class NullSink : public command_layer::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <log> <maxLines>\n", argv[0]);
    return 2;
  }
  const std::string log = argv[1];
  const std::uint64_t maxLines = std::stoull(argv[2]);

  command_layer::SharedState state;
  NullSink sink;
  state.put(std::make_shared<file_model::session::SessionRegistry>());
  state.put(std::make_shared<regex_analysis::session::SharedSessions>());
  state.put(std::make_shared<regex_analysis::model::run_control::SharedRunControl>());
  state.put(std::make_shared<regex_analysis::commands::SpillFileLedger>());
  command_layer::CommandRegistry registry(state, sink);
  commands::register_log_file_commands(registry);
  regex_analysis::commands::register_regex_analysis_commands(registry);

  auto t0 = std::chrono::steady_clock::now();
  auto opened = registry.call("open_file", {{"path", log}});
  const double open_ms = ms_since(t0);
  if (!opened) {
    std::fprintf(stderr, "open_file: %s\n", opened.error().c_str());
    return 1;
  }
  const long rss_open = peak_rss_kb();
  auto session = registry.call("ra_create_session", {{"fileId", (*opened)["fileId"]}});
  if (!session) return 1;

  t0 = std::chrono::steady_clock::now();
  auto found = registry.call("ra_discover_patterns",
                             {{"sessionId", *session}, {"nodeId", "root"}, {"maxLines", maxLines}});
  const double discover_ms = ms_since(t0);
  if (!found) {
    std::fprintf(stderr, "ra_discover_patterns: %s\n", found.error().c_str());
    return 1;
  }
  const long rss_discover = peak_rss_kb();
  std::printf("open_ms=%.1f discover_ms=%.1f proposals=%zu peak_rss_after_open_kb=%ld peak_rss_kb=%ld\n", open_ms,
              discover_ms, found->size(), rss_open, rss_discover);
  return 0;
}
