/*
 * Turns a generated node's path template into a checked target path and writes a copy of the
 * finished report there. The template is expanded, made absolute, normalised and given the
 * format's extension; only then is it compared with the report folder, first as text and then as
 * resolved by the file system. The order matters, since each check must see the path that the
 * later steps use. Every failure comes back as a warning in the outcome.
 */
#include "regex_analysis/commands/report_autosave.hpp"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "regex_analysis/reports/autosave_tokens.hpp"
#include "regex_analysis/reports/report_files.hpp"
#include "regex_analysis/reports/tree_report_data.hpp"
#include "util/atomic_fs.hpp"
#include "util/file_extension.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"
#include "util/path_display.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::commands {

namespace fs = std::filesystem;

namespace {

// Where the report folder came from, which decides what may be created: a Default folder is made
// on demand, an Explicit one must already hold the target's parent folder, and with None only a
// template that expands to an absolute path gets past the first checks.
enum class FolderKind { Explicit, Default, None };

constexpr std::string_view kPrefix = "Report auto-save: ";

AutosaveOutcome warn(std::string text) { return AutosaveOutcome{std::nullopt, std::move(text)}; }
AutosaveOutcome warn_prefixed(std::string_view text) { return warn(fmt::format("{}{}", kPrefix, text)); }

std::string escapes_message(const std::string& target, const std::string& folder) {
  return fmt::format(
      "Auto-save path escapes the configured report directory.\n  Resolved: {}\n  Report dir: {}\nUse a path under "
      "the report directory, or change the report directory in Preferences.",
      target, folder);
}

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b". The leading slash is
// lost as well, which is why is_inside compares it separately.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// `inner` lies inside `folder` (both normalised), whole components compared;
// `allow_same` lets the folder itself pass.
bool is_inside(std::string_view inner, std::string_view folder, bool allow_same) {
  if (inner.starts_with('/') != folder.starts_with('/')) return false;
  auto a = components(inner);
  auto b = components(folder);
  // With fewer components than the folder, `inner` cannot lie inside it, and this test also keeps
  // a[i] in range below. Comparing whole components means "/r/ab" is not inside "/r/a", which a
  // plain prefix test would accept.
  if (a.size() < b.size() || (a.size() == b.size() && !allow_same)) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::optional<std::string> real_path(const fs::path& p) {
  char buf[PATH_MAX];
  // realpath fails for a path that does not exist, so callers need an existing folder and must
  // treat an empty result as a refusal.
  if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// The nearest folder of `p` (itself or an ancestor) that exists.
fs::path existing_ancestor(fs::path p) {
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    fs::path parent = p.parent_path();
    // The root is its own parent, so without this test the loop would not end if even the root
    // were reported absent. A relative path ends as an empty one instead.
    if (parent == p) break;
    p = parent;
  }
  return p;
}

std::string_view extension_for(const model::RegexTree& tree, const model::RegexNode& generated) {
  const model::RegexNode* report = generated.parentId ? tree.node(*generated.parentId) : nullptr;
  // An absent parent or an unset format falls through to "pdf", the same default the report
  // commands use.
  auto format = report ? report->reportOutputFormat : std::nullopt;
  if (format == model::ReportOutputFormat::plainText) return "txt";
  if (format == model::ReportOutputFormat::html) return "html";
  return "pdf";
}

std::string with_extension(const std::string& target, std::string_view ext) {
  const std::size_t dot = util::extension_dot(target, util::LeadingDot::StartsExtension);
  if (dot != std::string::npos) {
    // A matching extension keeps its spelling: for "pdf", "a.PDF" stays as it is, while "a.html"
    // becomes "a.pdf" and "a" becomes "a.pdf".
    if (util::iequals_ascii(std::string_view(target).substr(dot + 1), ext)) return target;
    return fmt::format("{}.{}", target.substr(0, dot), ext);
  }
  return fmt::format("{}.{}", target, ext);
}

}  // namespace

AutosaveOutcome try_report_autosave(const model::RegexTree& tree, const std::string& generated_id,
                                    const std::optional<std::string>& log_path,
                                    const std::optional<std::string>& report_dir, const fs::path& written_file) {
  const model::RegexNode* generated = tree.node(generated_id);
  if (generated == nullptr) return warn(fmt::format("Auto-save skipped: generated node '{}' missing", generated_id));
  const auto& state = generated->reportGenerated;
  if (!state || !state->autoSaveEnabled || util::trim_unicode(state->autoSavePathPattern).empty()) return {};

  // The report folder of this call.
  FolderKind kind = FolderKind::None;
  std::string folder_text;
  // A blank folder setting counts as not given and falls back to the default directory.
  if (report_dir && !util::trim_unicode(*report_dir).empty()) {
    kind = FolderKind::Explicit;
    folder_text = std::string(util::trim_unicode(*report_dir));
  } else if (auto d = command_layer::prefs::default_report_directory()) {
    kind = FolderKind::Default;
    folder_text = d->string();
  }

  const reports::ReportTokenContext ctx = reports::build_report_token_context(reports::token_source_of(tree, log_path));
  std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);

  const std::string expanded = reports::expand_autosave_tokens(state->autoSavePathPattern, folder_text, ctx, now);
  // Trimmed again after expansion, since a template that is not blank can still expand to nothing
  // but spaces.
  std::string path(util::trim_unicode(expanded));
  if (path.empty()) return warn_prefixed("Auto-save path is empty after expanding tags.");
  if (!path.starts_with('/')) {
    if (folder_text.empty()) {
      return warn_prefixed(
          "Auto-save path is relative; set a report directory in Preferences or use an absolute path (e.g. include "
          "{{report_autosave:reportDir}}/…)).");
    }
    path = (fs::path(folder_text) / path).string();
  }
  std::string target = command_layer::write_guard::lexical_normalize(path);
  std::string folder = command_layer::write_guard::lexical_normalize(folder_text);
  // An absolute path can get here without a folder. It still needs one to be held inside, so the
  // default directory is asked for, and without an answer nothing is written.
  if (folder_text.empty()) {
    auto d = command_layer::prefs::default_report_directory();
    if (!d) {
      return warn_prefixed(
          "Cannot determine a safe report directory. Set one in Preferences before enabling auto-save.");
    }
    folder = command_layer::write_guard::lexical_normalize(d->string());
  }
  // The extension is settled before the check, so the name compared is the name written. The
  // folder itself is not accepted as a target, because a file name must follow it.
  target = with_extension(target, extension_for(tree, *generated));
  if (!is_inside(target, folder, false)) return warn_prefixed(escapes_message(target, folder));

  const fs::path target_path(target);
  const fs::path parent = target_path.parent_path();
  std::error_code ec;
  if (kind == FolderKind::Explicit && !parent.empty() && !fs::exists(parent, ec)) {
    return warn_prefixed(fmt::format("Auto-save folder does not exist: {}", parent.string()));
  }

  // The folders as the file system resolves them must stay inside the
  // report folder too: a link on the way must not lead the copy out. The
  // check is made on the resolved folders, and the copy is written into
  // exactly those, with no link followed at any step (a folder swapped for
  // a link since the check is refused, a link at the name too).
  if (kind == FolderKind::Default) fs::create_directories(folder, ec);
  auto real_folder = real_path(folder);
  // Subfolders named by the template may not exist yet, so only the existing part is resolved and
  // the rest is appended. For folder /r, a link to /data/r, and target /r/a/x.pdf with no /r/a,
  // the existing part is /r, its real path is /data/r, and the file goes to /data/r/a/x.pdf.
  const fs::path existing = existing_ancestor(parent);
  auto real_existing = real_path(existing);
  if (!real_folder || !real_existing || !is_inside(*real_existing, *real_folder, true))
    return warn_prefixed(escapes_message(target, folder));
  const fs::path written = fs::path(*real_existing) / target_path.lexically_relative(existing);

  auto options = command_layer::write_guard::kCheckedWrite;
  // Subfolders below the default folder may be created during the write; for any other folder they
  // may not.
  options.create_folders = kind == FolderKind::Default;
  std::expected<void, std::string> copy;
  if (auto bytes = reports::read_whole_file(written_file)) {
    if (auto done = util::atomic_fs::write_file(written, *bytes, options); !done) {
      if (done.error().step == util::atomic_fs::Step::Folder && options.create_folders)
        return warn(fmt::format("Report auto-save failed: could not create folder {}: {}", parent.string(),
                                done.error().reason));
      copy = std::unexpected(done.error().reason);
    }
  } else {
    copy = std::unexpected(bytes.error());
  }
  if (!copy) {
    const std::string_view hint =
        kind == FolderKind::Default
            ? " (saved to OS default; choose a custom folder in Preferences → Presentation → Report output directory "
              "to avoid this)"
            : "";
    return warn(fmt::format("Report auto-save failed: {} (destination: {}){}", copy.error(), target, hint));
  }
  // Shows the path as the template gave it, not the resolved one that was written to.
  return AutosaveOutcome{util::path_display::display(target_path), std::nullopt};
}

}  // namespace regex_analysis::commands
