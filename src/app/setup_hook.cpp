#include "app/setup_hook.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "mcp/addresses.hpp"
#include "mcp/banner.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/token.hpp"
#include "pdf/fonts.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/spill/orphan_sweep.hpp"
#include "util/os_error.hpp"
#include "util/private_temp_dir.hpp"
#include "util/remove_tree.hpp"

namespace app {

namespace {

void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void record_resources(command_layer::SharedState& state, SetupShell& shell) {
  auto dir = shell.resource_dir ? shell.resource_dir()
                                : std::expected<std::filesystem::path, std::string>(
                                      std::unexpected(std::string("the shell offers no resource folder")));
  if (!dir) {
    line(fmt::format(
        "[pdf_builder] ERROR: could not look up the resource directory: {}; the report fonts installed with "
        "the program will not be found and PDF text rendering falls back to a scan of the system fonts",
        dir.error()));
    return;
  }
  line(fmt::format("[pdf_builder] bundle resource_dir = {}", quoted_path(*dir)));
  std::error_code ec;
  auto st = std::filesystem::status(*dir / "fonts" / "LiberationSans-Regular.ttf", ec);
  bool exists = !ec && st.type() != std::filesystem::file_type::not_found;
  line(fmt::format("[pdf_builder]   fonts/LiberationSans-Regular.ttf exists = {}", exists));
  state.share_or_make<pdf_builder::ResourceFolder>()->record(*dir);
}

// Only inside the temporary report folder of the user's private temporary
// folder (never a shared path that someone else could have put there), and
// only what no running instance owns: the folders of live processes stay.
// No link is followed: one in place of the folder, or of anything in it, is
// removed itself and what it points at stays.
void remove_temp_reports() {
  std::error_code missing;
  if (!std::filesystem::exists(std::filesystem::symlink_status(util::private_temp::private_temp_path(), missing))) {
    return;  // never made: nothing to remove, and nothing to create
  }
  auto parent = regex_analysis::reports::temp_reports_parent();
  if (!parent) return;
  auto removed = [](const std::filesystem::path& p) {
    int err = util::remove_tree(p.string());
    if (err == ENOENT) return;  // another start took it
    if (err)
      line(fmt::format("[report-cleanup] warning: could not remove {}: {}", quoted_path(p), util::os_error(err)));
    else
      line(fmt::format("[report-cleanup] removed stale temp reports at {}", quoted_path(p)));
  };
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(*parent, ec))) return removed(*parent);
  for (const auto& folder : regex_analysis::reports::stale_temp_report_folders(*parent)) removed(folder);
}

// The spill folder that the preferences name ("spillDirectory"; never the
// folder of --spilldir) loses the spill files of other, old launches.
void sweep_spill_folder() {
  command_layer::prefs::Preferences p = command_layer::prefs::load_settings();
  if (!p.data.is_object()) return;
  auto it = p.data.find(kSpillDirectoryKey);
  if (it == p.data.end() || !it->is_string()) return;
  std::filesystem::path folder(it->get<std::string>());
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return;
  regex_analysis::spill::sweep_orphan_spill_files(folder, kSpillSweepAgeSecs);
}

// MCP server mode: the agent server on the launch's port, without interface
// events; the banner on standard output once it listens.
// The failure's line is written here; answers whether the server started.
bool start_agent_server(std::uint16_t port, command_layer::SharedState& state) {
  std::string token = mcp::resolve_and_persist_mcp_token();
  bool allow = command_layer::prefs::load_settings().mcp.allow_non_local_ollama;
  auto started = mcp::start(port, state, nullptr, token, allow);
  if (!started) {
    std::fprintf(stderr, "[MCP] failed to start: %s\n", started.error().c_str());
    std::fflush(stderr);
    return false;
  }
  mcp::print_banner(port, token);
  std::fprintf(stderr, "[MCP] server started at %s\n", mcp::sse_url_without_token(port).c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace

std::string quoted_path(const std::filesystem::path& p) {
  std::string out = "\"";
  for (char c : p.string()) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<std::filesystem::path> recorded_resource_dir(const command_layer::SharedState& state) {
  const auto folder = state.share<pdf_builder::ResourceFolder>();
  return folder ? folder->get() : std::nullopt;
}

std::expected<std::filesystem::path, std::string> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe.parent_path();
}

std::expected<void, std::string> run_setup_hook(const SetupValues& values, command_layer::SharedState& state,
                                                SetupShell& shell) {
  if (values.test_mode_port) {
    if (shell.grant_test_capability) {
      if (auto granted = shell.grant_test_capability(); !granted)
        return std::unexpected(fmt::format("test-mode capability: {}", granted.error()));
    }
    if (!values.headless) {
      if (shell.window) {
        shell.window->show();
        shell.window->unminimize();
        shell.window->set_always_on_top(true);
        shell.window->focus();
      }
      line("[test-mode] main window pinned always-on-top and focused");
    }
  }
  if (values.headless && shell.window) shell.window->hide();
  record_resources(state, shell);
  remove_temp_reports();
  sweep_spill_folder();
  if (values.mcp_mode && !start_agent_server(values.mcp_port, state) && shell.agent_server_failed)
    shell.agent_server_failed();
  return {};
}

}  // namespace app
