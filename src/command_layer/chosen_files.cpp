#include "command_layer/chosen_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "command_layer/prefs.hpp"
#include "command_layer/write_guard.hpp"
#include "command_layer/write_guard_normalize.hpp"
#include "util/atomic_fs.hpp"
#include "util/file_extension.hpp"
#include "util/json_reader.hpp"

namespace command_layer::chosen_files {

namespace {

std::mutex& list_mutex() {
  static std::mutex m;
  return m;
}

// The list as stored; anything unreadable counts as an empty list.
std::vector<std::string> load(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  if (!in) return out;
  std::string text(std::istreambuf_iterator<char>(in), {});
  auto doc = util::json::parse(text);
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

void remember(std::string_view path) {
  if (!is_kept_kind(path)) return;
  std::string r = resolved_form(path);
  if (r.empty()) return;
  auto dir = prefs::prefs_dir();
  if (!dir) return;
  std::lock_guard lock(list_mutex());
  auto list = load(*dir / kFileName);
  std::erase(list, r);
  list.push_back(std::move(r));
  if (list.size() > kMaxFiles) list.erase(list.begin(), list.end() - kMaxFiles);
  util::json::Json out = util::json::Json::array();
  for (auto& p : list) out.push_back(std::move(p));
  (void)util::atomic_fs::write_atomic(*dir / kFileName, out.dump(2) + "\n");
}

bool holds(const std::string& resolved) {
  auto dir = prefs::prefs_dir();
  if (!dir) return false;
  std::lock_guard lock(list_mutex());
  auto list = load(*dir / kFileName);
  return std::find(list.begin(), list.end(), resolved) != list.end();
}

}  // namespace command_layer::chosen_files
