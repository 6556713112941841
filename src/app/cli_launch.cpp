/*
 * Turns the words of the command line into a launch configuration in stages. A help word ends the
 * work at once; otherwise the test mode and thread options are pulled out first, each pass handing
 * the remaining words to the next. What is left is read into a plain record of options, checked
 * for a consistent choice of workspace, and only then resolved into one mode. The first refusal
 * stops the chain and travels up as a finished message. The paths are taken as text here and not
 * looked up on disk.
 */
#include "app/cli_launch.hpp"

#include <fmt/format.h>

#include "app/test_mode_port.hpp"
#include "util/text.hpp"

namespace app::cli_launch {

namespace {

// An optional "+" then decimal digits only, within 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view s) {
  // "+80" reads as 80, while an empty text, a lone "+", "-1" and " 5" are refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With n at
    // 1844674407370955161 the digit 5 still fits and gives the 64-bit maximum; the digit 6 lowers
    // the bound to 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// Both parts are views into the argument, which must outlive them. An absent value means the word
// had no "=", an empty one that nothing followed it.
struct EqArg {
  std::string_view name;
  std::optional<std::string_view> value;
};

// Cuts at the first "=", so "-threads=4" gives "-threads" and "4", and a later "=" stays in the
// value.
EqArg split_eq(const std::string& a) {
  auto eq = a.find('=');
  if (eq == std::string::npos) return {a, std::nullopt};
  return {std::string_view(a).substr(0, eq), std::string_view(a).substr(eq + 1)};
}

// Takes one option out of the words wherever it stands and keeps the others in their order in
// `rest`. `accept` turns the value into a number or a message, and also gets the bare word without
// "=", so that each option words its own refusal.
template <class Accept>
std::expected<Extracted, std::string> extract_eq_option(const std::vector<std::string>& args,
                                                        std::string_view short_name,
                                                        std::string_view long_name,
                                                        Accept accept) {
  Extracted out;
  bool seen = false;
  for (const auto& a : args) {
    EqArg e = split_eq(a);
    if (e.name != short_name && e.name != long_name) {
      out.rest.push_back(a);
      continue;
    }
    // Both spellings share this flag, so "-threads=2 --threads=2" is refused even though the
    // values agree. The message names the short spelling whichever was typed.
    if (seen) return std::unexpected(fmt::format("{} given more than once", short_name));
    seen = true;
    auto v = accept(e.value);
    if (!v) return std::unexpected(v.error());
    out.value = *v;
  }
  return out;
}

}  // namespace

// Unset options are written as null and not left out, so a reader finds the same keys for each
// launch, in the order assigned here.
nlohmann::ordered_json to_json(const LaunchConfig& c) {
  nlohmann::ordered_json j;
  // The return type is spelled out because the two branches return different types, which a lambda
  // cannot deduce.
  auto opt = [](const auto& o) -> nlohmann::ordered_json {
    if (o) return *o;
    return nullptr;
  };
  j["headless"] = c.headless;
  j["mode"] = c.mode;
  j["batchfile"] = opt(c.batchfile);
  j["logfile"] = opt(c.logfile);
  j["session"] = opt(c.session);
  j["reportDir"] = opt(c.report_dir);
  j["spillEnabled"] = opt(c.spill_enabled);
  j["spillDir"] = opt(c.spill_dir);
  j["spillThreshold"] = opt(c.spill_threshold);
  j["mcpMode"] = c.mcp_mode;
  j["mcpPort"] = c.mcp_port;
  j["testModePort"] = opt(c.test_mode_port);
  return j;
}

// Compares whole words at any position, so "-h" counts even where another option's value would
// stand.
bool wants_help(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

// The port rules live in port_from_value; its message gets the option name in front here.
std::expected<Extracted, std::string> extract_test_mode_arg(const std::vector<std::string>& args) {
  return extract_eq_option(
      args, "-enable_test_mode", "--enable_test_mode",
      [](std::optional<std::string_view> v) -> std::expected<std::uint64_t, std::string> {
        if (!v) return std::unexpected(std::string("-enable_test_mode requires a port: -enable_test_mode=<port>"));
        auto p = test_mode::port_from_value(*v);
        if (!p) return std::unexpected("-enable_test_mode: " + p.error());
        return *p;
      });
}

std::expected<Extracted, std::string> extract_threads_arg(const std::vector<std::string>& args) {
  return extract_eq_option(
      args, "-threads", "--threads",
      [](std::optional<std::string_view> v) -> std::expected<std::uint64_t, std::string> {
        if (!v) return std::unexpected(std::string("-threads requires a count: -threads=<n>"));
        // Blanks around the number are dropped, as in "-threads= 4 ", but a refusal quotes the
        // value as it was typed.
        auto n = read_unsigned(util::trim(*v));
        if (!n) return std::unexpected(fmt::format("-threads: '{}' is not a positive integer", *v));
        if (*n == 0) return std::unexpected(std::string("-threads: must be at least 1"));
        return *n;
      });
}

namespace {

// The options as the words gave them, before the mode is resolved.
struct GivenOptions {
  bool batch = false, mcp = false;
  std::optional<std::string> batchfile, logfile, session, report_dir, spill_dir;
  // Stays empty when neither --spill nor --nospill is given, which keeps "not said" apart from
  // "off". With both, the later word wins.
  std::optional<bool> spill;
  std::optional<std::uint64_t> threshold;
  std::uint16_t port = 7447;
};

// Value options whose value is a path: (name, "requires" text).
struct PathOpt {
  const char* name;
  const char* requires_text;
  // A pointer to member, so that one loop can fill whichever field of GivenOptions the row names.
  std::optional<std::string> GivenOptions::*slot;
};
constexpr PathOpt kPathOpts[] = {
    {"--batchfile", "--batchfile requires a path", &GivenOptions::batchfile},
    {"--logfile", "--logfile requires a path", &GivenOptions::logfile},
    {"--session", "--session requires a path", &GivenOptions::session},
    {"--reportdir", "--reportdir requires a directory path", &GivenOptions::report_dir},
    {"--spilldir", "--spilldir requires a directory path", &GivenOptions::spill_dir},
};

// Reads the path after `args[i]` when it names a path option (moving `i` past
// it). Answers false when the word is not a path option.
std::expected<bool, std::string> read_path_option(const std::vector<std::string>& args, std::size_t& i,
                                                  GivenOptions& g) {
  for (const auto& po : kPathOpts) {
    // The whole word must match: "--logfile=x" is no path option here and ends as an unknown
    // argument.
    if (args[i] != po.name) continue;
    if (i + 1 >= args.size()) return std::unexpected(std::string(po.requires_text));
    const std::string& v = args[++i];
    // Catches a forgotten path: in "--logfile --session s" the second word is not swallowed as the
    // log's name. An empty path passes here and later counts as not given.
    if (!v.empty() && v.front() == '-')
      return std::unexpected(fmt::format("{} path must not start with '-'", po.name));
    // A repeated path option replaces the earlier value without complaint.
    g.*po.slot = v;
    return true;
  }
  return false;
}

// One word that is not a path option, with the value it takes when it takes one.
std::expected<void, std::string> read_other_option(const std::vector<std::string>& args, std::size_t& i,
                                                   GivenOptions& g) {
  const std::string& a = args[i];
  if (a == "--batch") {
    g.batch = true;
  } else if (a == "--spill") {
    g.spill = true;
  } else if (a == "--nospill") {
    g.spill = false;
  } else if (a == "--mcp") {
    // The word taken here lands in the same slot as --batchfile, so whichever of the two comes
    // later on the line wins.
    g.mcp = true;
    // MCP server mode may name its workspace file right after the flag.
    if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1].front() != '-') g.batchfile = args[++i];
  } else if (a == "--spillthreshold") {
    if (i + 1 >= args.size()) return std::unexpected(std::string("--spillthreshold requires an integer"));
    const std::string& v = args[++i];
    // Not trimmed, unlike the thread count, so a value quoted with blanks is refused.
    auto n = read_unsigned(v);
    if (!n) return std::unexpected(fmt::format("--spillthreshold must be a positive integer, got '{}'", v));
    g.threshold = *n;
  } else if (a == "--port") {
    if (i + 1 >= args.size()) return std::unexpected(std::string("--port requires a port number"));
    const std::string& v = args[++i];
    auto n = read_unsigned(v);
    if (!n || *n < 1 || *n > 65535)
      return std::unexpected(fmt::format("--port must be a valid port number (1–65535), got '{}'", v));
    // The range check above must come first: the cast would turn 65536 into 0.
    g.port = static_cast<std::uint16_t>(*n);
  } else {
    return std::unexpected(fmt::format("Unknown argument: {}. Use --help for usage.", a));
  }
  return {};
}

// Reads the words left to right, trying each as a path option first. The readers leave `i` on the
// last word they used and the loop steps past it: for "--port 80 --spill", `i` starts at 0, is
// moved to 1 by the port, and the loop goes on at 2.
std::expected<GivenOptions, std::string> read_options(const std::vector<std::string>& args) {
  GivenOptions g;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto path = read_path_option(args, i, g);
    if (!path) return std::unexpected(path.error());
    if (*path) continue;
    if (auto other = read_other_option(args, i, g); !other) return std::unexpected(other.error());
  }
  return g;
}

// An empty string counts as absent, so the check and the mode choice must both ask through this
// function to agree on what was given.
bool given(const std::optional<std::string>& o) { return o && !o->empty(); }

// The workspace is named by a batch file or by a log and session pair, never both.
std::expected<void, std::string> check_workspace_form(const GivenOptions& g) {
  bool has_log = given(g.logfile), has_session = given(g.session), has_batchfile = given(g.batchfile);
  // Refuses half a pair in any mode, with or without --batch.
  if (has_log != has_session)
    return std::unexpected(std::string("When using --logfile or --session, both options are required."));
  bool pair = has_log && has_session;
  if (has_batchfile && pair)
    return std::unexpected(std::string(
        "Cannot combine --batchfile with --logfile/--session. Choose one workspace form."));
  // Only --batch demands a workspace; --mcp alone and the plain window may start without one.
  if (g.batch && !has_batchfile && !pair)
    return std::unexpected(std::string(
        "With --batch, provide either --batchfile <path> or both --logfile and --session."));
  return {};
}

// The launch mode and the workspace it opens, from options that passed the check.
void resolve_mode(const GivenOptions& g, LaunchConfig& c) {
  // The order of the branches decides: --batch is tested before --mcp, so both together give a
  // headless batch with mcp_mode set, not the mcpServer mode. Half pairs and double workspaces
  // were refused earlier, so they are not handled again.
  bool has_batchfile = given(g.batchfile);
  bool pair = given(g.logfile) && given(g.session);
  if (g.batch && has_batchfile) {
    c.mode = "headlessBatchFile";
    c.headless = true;
    c.mcp_mode = g.mcp;
    c.batchfile = g.batchfile;
  } else if (g.batch && pair) {
    c.mode = "headlessLogSession";
    c.headless = true;
    c.mcp_mode = g.mcp;
    c.logfile = g.logfile;
    c.session = g.session;
  } else if (g.mcp) {
    c.mode = "mcpServer";
    c.headless = true;
    c.mcp_mode = true;
    // Copied without asking which form was used, as the check leaves at most one that is not
    // empty; with neither, the server starts without a workspace.
    c.batchfile = g.batchfile;
    c.logfile = g.logfile;
    c.session = g.session;
  } else if (has_batchfile) {
    c.mode = "guiBatchFile";
    c.batchfile = g.batchfile;
  } else if (pair) {
    c.mode = "guiLogSession";
    c.logfile = g.logfile;
    c.session = g.session;
  } else {
    c.mode = "normal";
    // Puts the default back over a port already copied from the options, so "--port 9000" with no
    // mode and no workspace yields 7447.
    c.mcp_port = 7447;
  }
}

}  // namespace

// Expects words from which the test mode and thread options are already taken out; left in, they
// would be refused as unknown arguments.
std::expected<LaunchConfig, std::string> parse_launch_mode_args(
    const std::vector<std::string>& args, std::optional<std::uint16_t> test_mode_port) {
  auto g = read_options(args);
  if (!g) return std::unexpected(g.error());
  if (auto form = check_workspace_form(*g); !form) return std::unexpected(form.error());
  LaunchConfig c;
  c.report_dir = g->report_dir;
  c.spill_enabled = g->spill;
  c.spill_dir = g->spill_dir;
  c.spill_threshold = g->threshold;
  c.test_mode_port = test_mode_port;
  c.mcp_port = g->port;
  // Must follow the port assignment above, because the normal mode overwrites that field.
  resolve_mode(*g, c);
  return c;
}

std::string usage_text(const std::string& program) {
  static constexpr std::string_view kUsage =
R"(Sablemoor — command-line usage
================================

Run the app (normal GUI):
  {0}
  {0} [options]

Open the GUI with a workspace already loaded:
  {0} --batchfile <path.tvbatch>
  {0} --logfile <path.log> --session <path.tvsession>

Headless batch (no window, run all enabled workspaces, then exit — exit code 0 / 1):
  {0} --batch --batchfile <path.tvbatch>
  {0} --batch --logfile <path.log> --session <path.tvsession>

Optional (any mode above):
  --reportdir <dir>         Override Preferences report root for this run (generated reports /
                            autosave). Does not change saved preferences.

  --spill                   Enable disk-backed (JSONL) result storage for this session,
                            overriding whatever is saved in Preferences. Results that exceed
                            the spill threshold are streamed to disk instead of held in RAM.
  --nospill                 Disable disk-backed result storage for this session.

  --spilldir <dir>          Directory for JSONL spill files (requires --spill, or spill already
                            enabled in Preferences). Empty / omitted = automatic (app data dir).

  --spillthreshold <lines>  Line count above which a node spills to disk (default 10000).
                            Only meaningful when spill is active.

Testing (any mode above):
  -enable_test_mode=<port>  Start the AI testing/automation bridge for THIS process only:
                            an MCP server on http://127.0.0.1:<port>/mcp
                            (+ WebSocket on <port>+1) that can drive the GUI
                            (scripts in the web view, screenshots, interface commands).
                            Localhost only. Each instance may use a different port, so
                            several can run concurrently. Never enabled without this flag.
  -threads=<n>              Cap the worker threads this process spawns (default one
                            per CPU) — for shared compute hosts. Works with
                            every mode above.

Help:
  --help, -h                Show this text and exit (no GUI).


)";
  // {0} becomes the program name. The text is parsed as a format string when this runs, so a
  // literal brace added to it has to be doubled.
  return fmt::format(fmt::runtime(kUsage), program);
}

// Help is looked for before anything is checked, so "--help" beside a wrong option still succeeds,
// with the config left at its defaults. After that, faults surface in stage order: test mode,
// threads, then the other words.
std::expected<Parsed, std::string> parse_command_line(const std::vector<std::string>& args) {
  Parsed p;
  if (wants_help(args)) {
    p.help = true;
    return p;
  }
  auto tm = extract_test_mode_arg(args);
  if (!tm) return std::unexpected(tm.error());
  auto th = extract_threads_arg(tm->rest);
  if (!th) return std::unexpected(th.error());
  std::optional<std::uint16_t> port;
  if (tm->value) port = static_cast<std::uint16_t>(*tm->value);
  auto cfg = parse_launch_mode_args(th->rest, port);
  if (!cfg) return std::unexpected(cfg.error());
  p.config = std::move(*cfg);
  // Kept beside the config and not in it; empty when no thread option was given.
  p.threads = th->value;
  return p;
}

}  // namespace app::cli_launch
