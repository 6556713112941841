#include "command_layer/write_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "command_layer/chosen_files.hpp"
#include "command_layer/prefs.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "command_layer/write_guard_picks.hpp"
#include "command_layer/write_guard_temp.hpp"
#include "util/atomic_fs.hpp"
#include "util/link_free_walk.hpp"
#include "util/file_extension.hpp"
#include "util/os_error.hpp"
#include "util/path_display.hpp"
#include "util/text.hpp"

namespace command_layer::write_guard {

namespace {

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

// Is `path` the folder `root` or inside it, compared component by component?
bool inside(std::string_view path, std::string_view root) {
  if (!is_absolute(root)) return false;
  if (root == "/") return is_absolute(path);
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

bool inside_any_root(const std::string& resolved, const TrustedRoots& roots) {
  for (const auto& r : roots.folders) {
    if (!is_absolute(r)) continue;
    if (inside(resolved, resolve_existing(r))) return true;
  }
  return false;
}

// The folders in list order, each named once (the report folder of the
// preferences is often the default one).
std::string roots_text(const TrustedRoots& roots) {
  std::string out;
  std::vector<std::string> named;
  for (const auto& folder : roots.folders) {
    std::string shown = util::path_display::display(std::string_view(folder));
    if (std::find(named.begin(), named.end(), shown) != named.end()) continue;
    if (!named.empty()) out += ", ";
    out += shown;
    named.push_back(std::move(shown));
  }
  return out;
}

// The target as shown in a refusal: the normalised path, and where it
// really leads when a link redirects it.
std::string target_text(const GuardedPath& p) {
  if (p.resolved == p.normalized) return p.normalized;
  return fmt::format("{} (resolves to {})", p.normalized, p.resolved);
}

// One line naming the file and why it is refused, for a toast.
std::string read_refusal(const GuardedPath& p) {
  return fmt::format(
      "Refusing to read outside the trusted directories: {} is not in a folder this program trusts and was "
      "not chosen in a file dialog.",
      target_text(p));
}

}  // namespace

using util::os_error;

TrustedRoots trusted_roots() {
  TrustedRoots roots;
  auto p = command_layer::prefs::load_settings();
  for (const char* key : {"reportDirectory", "spillDirectory"}) {
    if (!p.data.is_object()) break;
    auto it = p.data.find(key);
    if (it != p.data.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      roots.folders.push_back(lexical_normalize(it->get_ref<const std::string&>()));
  }
  if (auto d = command_layer::prefs::prefs_dir()) roots.folders.push_back(lexical_normalize(d->string()));
  if (auto d = command_layer::prefs::default_report_directory())
    roots.folders.push_back(lexical_normalize(d->string()));
  roots.folders.push_back(lexical_normalize(system_temp_dir().string()));
  return roots;
}

bool has_document_extension(std::string_view path) {
  return util::has_extension(path, {"html", "htm", "csv", "tsv", "txt", "log", "json", "md", "markdown",
                                    "xml", "yaml", "yml", "pdf", "png", "jpg", "jpeg", "svg"});
}

namespace {

// The checks both directions make first: no NUL, an absolute path; then its
// normalised and resolved forms. `verb` is "write" or "read".
std::expected<GuardedPath, std::string> guarded_form(std::string_view path, std::string_view verb) {
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(
        fmt::format("Refusing to {} a path that holds a NUL character ({}).", verb, util::quoted(path)));
  GuardedPath p;
  p.normalized = lexical_normalize(path);
  if (!is_absolute(path))
    return std::unexpected(fmt::format(
        "Refusing to {} a relative path ({}); pass an absolute path under the report or spill "
        "directory.",
        verb, util::quoted(path)));
  p.resolved = resolve_existing(p.normalized);
  p.written = util::link_free::resolve_folders(p.normalized);
  return p;
}

}  // namespace

std::expected<GuardedPath, std::string> check_write(std::string_view path, const VouchedFiles& vouched) {
  auto guarded = guarded_form(path, "write");
  if (!guarded) return guarded;
  GuardedPath& p = *guarded;
  TrustedRoots roots = trusted_roots();
  // Both where a link at the name leads and the name itself, which is what
  // is written (a link there is refused then, never written through).
  if (inside_any_root(p.resolved, roots) && inside_any_root(p.written, roots)) return p;
  // Outside the folders only a file the user chose in a save dialog, and
  // only as a document, data or image file.
  if (has_document_extension(p.written) && has_document_extension(p.resolved) &&
      vouched.is_dialog_pick(p.resolved, Pick::Save))
    return p;
  return std::unexpected(
      fmt::format("Refusing to write outside the trusted directories. Target: {}\nTrusted roots: {}",
                  target_text(p), roots_text(roots)));
}

std::expected<GuardedPath, std::string> check_read(std::string_view path, const VouchedFiles& vouched) {
  auto guarded = guarded_form(path, "read");
  if (!guarded) return guarded;
  GuardedPath& p = *guarded;
  TrustedRoots roots = trusted_roots();
  if (inside_any_root(p.resolved, roots)) return p;
  if (vouched.is_dialog_pick(p.resolved, Pick::Open) || vouched.is_dialog_pick(p.resolved, Pick::Save)) return p;
  return std::unexpected(read_refusal(p));
}

std::expected<GuardedPath, std::string> check_user_read(std::string_view path, const VouchedFiles& vouched,
                                                        chosen_files::ChosenFiles& chosen) {
  auto checked = check_read(path, vouched);
  if (checked) return checked;
  auto guarded = guarded_form(path, "read");
  if (guarded && chosen.holds(guarded->resolved)) return guarded;
  return checked;
}

std::expected<void, std::string> write_checked(const GuardedPath& checked, std::string_view bytes,
                                              bool create_folders) {
  auto options = kCheckedWrite;
  options.create_folders = create_folders;
  auto done = util::atomic_fs::write_file(checked.written, bytes, options);
  if (!done) return std::unexpected(std::move(done.error().reason));
  return {};
}

std::expected<util::UniqueFd, int> open_no_links(const std::string& resolved, int flags, mode_t mode) {
  std::string name;
  auto dir = util::link_free::open_parent(resolved, name);
  if (!dir) return std::unexpected(dir.error());
  util::UniqueFd fd(::openat(dir->get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(errno);
  return fd;
}

}  // namespace command_layer::write_guard
