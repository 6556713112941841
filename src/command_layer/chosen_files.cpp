#include "command_layer/chosen_files.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "command_layer/prefs.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "util/atomic_fs.hpp"
#include "util/file_extension.hpp"
#include "util/json_reader.hpp"
#include "util/regular_file.hpp"

namespace command_layer::chosen_files {

namespace {

// The list as stored: a missing or malformed list is an empty one; a list
// that cannot be read (not a regular file, over the cap, refused) is the
// reason why.
std::expected<std::vector<std::string>, std::string> load(const std::filesystem::path& file) {
  std::vector<std::string> out;
  auto text = util::regular_file::read_regular(file, kMaxListBytes);
  if (!text) {
    if (text.error().err == ENOENT) return out;
    return std::unexpected(fmt::format("The list of chosen files {} could not be read: {}", file.string(),
                                       util::regular_file::read_error(text.error(), file, kMaxListBytes)));
  }
  auto doc = util::json::parse(*text);
  if (!doc || !doc->root().is_array()) return out;
  for (const auto& v : doc->root())
    if (v.is_string() && !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>().front() == '/')
      out.push_back(v.get<std::string>());
  return out;
}

std::string resolved_form(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return {};
  std::string norm = write_guard::lexical_normalize(path);
  if (norm.empty() || norm.front() != '/') return {};
  return write_guard::resolve_existing(norm);
}

}  // namespace

bool is_kept_kind(std::string_view path) {
  return util::has_extension(path, {"tvworkspace", "tvbatch", "tvfilter", "tvsession"});
}

std::optional<std::string> ChosenFiles::remember(std::string_view path) {
  if (!is_kept_kind(path)) return std::nullopt;
  std::string r = resolved_form(path);
  if (r.empty()) return std::nullopt;
  auto dir = prefs::prefs_dir();
  if (!dir) return std::nullopt;
  const auto file = *dir / kFileName;
  std::lock_guard lock(mutex_);
  auto list = load(file);
  if (!list) return list.error();
  std::erase(*list, r);
  list->push_back(std::move(r));
  if (list->size() > kMaxFiles) list->erase(list->begin(), list->end() - kMaxFiles);
  util::json::Json out = util::json::Json::array();
  for (auto& p : *list) out.push_back(std::move(p));
  // A link at the list's name is left alone: the list is then not kept.
  auto options = write_guard::kCheckedWrite;
  options.create_folders = true;
  options.folders = util::atomic_fs::Folders::Resolve;
  options.mode_rule = util::atomic_fs::ModeRule::New;
  options.mode = 0644;
  if (auto done = util::atomic_fs::write_file(file, out.dump(2) + "\n", options); !done)
    return fmt::format("The list of chosen files {} could not be written: {}", file.string(), done.error().reason);
  return std::nullopt;
}

bool ChosenFiles::holds(const std::string& resolved) {
  auto dir = prefs::prefs_dir();
  if (!dir) return false;
  std::lock_guard lock(mutex_);
  auto list = load(*dir / kFileName);
  return list && std::find(list->begin(), list->end(), resolved) != list->end();
}

}  // namespace command_layer::chosen_files
