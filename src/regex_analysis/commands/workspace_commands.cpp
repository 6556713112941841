// Workspace file commands: store the text the interface composed and give
// it back. The text is not parsed here; the path (absolute; read only from
// the trusted folders or a file the user chose), extension and size are
// checked.
#include "command_layer/chosen_files.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "regex_analysis/commands/command_frame.hpp"
#include "regex_analysis/commands/file_checks.hpp"
#include "regex_analysis/commands/register.hpp"
#include "util/file_extension.hpp"
#include "util/text.hpp"

namespace regex_analysis::commands {

namespace {

bool is_workspace_path(std::string_view path) { return util::has_extension(path, {"tvworkspace", "tvbatch"}); }

Reply save_batch_workspace(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto filePath, args.required<std::string>("filePath"));
  SABLEMOOR_TRY(auto json, args.required<std::string>("json"));
  if (auto abs = require_absolute("ra_save_batch_workspace", filePath); !abs) return std::unexpected(abs.error());
  if (!is_workspace_path(filePath))
    return std::unexpected(
        fmt::format("ra_save_batch_workspace target must end in .tvworkspace (got {})", util::quoted(filePath)));
  if (json.size() > kTextFileCap)
    return std::unexpected(
        fmt::format("Workspace JSON too large: {} bytes (cap {} bytes / 16 MiB).", json.size(), kTextFileCap));
  if (auto w = write_user_file(filePath, json); !w) return std::unexpected(w.error());
  // The user saved it here: it opens again in later runs.
  return saved_with(command_layer::chosen_files::chosen_files_of(ctx.state).remember(filePath));
}

Reply load_batch_workspace(const Args& args, CommandContext& ctx) {
  SABLEMOOR_TRY(auto filePath, args.required<std::string>("filePath"));
  if (!is_workspace_path(filePath))
    return std::unexpected(fmt::format("ra_load_batch_workspace source must end in .tvworkspace (got {})",
                                       util::quoted(filePath)));
  // An absolute path inside the trusted folders, or a file the user picked,
  // typed or saved, in this run or an earlier one.
  SABLEMOOR_TRY(auto guarded, command_layer::write_guard::check_user_read(
                                 filePath, command_layer::write_guard::vouched_of(ctx.state),
                                 command_layer::chosen_files::chosen_files_of(ctx.state)));
  SABLEMOOR_TRY(auto text, read_text_capped(guarded.resolved, "Workspace file too large: {} bytes (cap {} bytes / 16 MiB)."));
  return Json(std::move(text));
}

}  // namespace

void register_workspace_commands(command_layer::CommandRegistry& r) {
  using command_layer::Mode;
  r.add("ra_save_batch_workspace", Mode::Sync, save_batch_workspace);
  r.add("ra_load_batch_workspace", Mode::Sync, load_batch_workspace);
}

}  // namespace regex_analysis::commands
