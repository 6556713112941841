/*
 * Keeps the open sessions by id, each a file id with its tree, beside the config hashes used to
 * detect unsaved changes. create_session() and mark_saved() store a hash, is_dirty() compares it
 * with that of the current tree, and removal drops both entries. filter_file_free() looks through
 * the other sessions so that one filter file is not used by two of them.
 */
#include "regex_analysis/session/sessions.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "regex_analysis/formats/fingerprint.hpp"

namespace regex_analysis::session {

std::string RegexAnalysisSessions::next_session_id() { return fmt::format("ra_{}", counter_++); }

std::string RegexAnalysisSessions::create_session(std::string fileId) {
  std::string id = next_session_id();
  Session s{std::move(fileId), model::RegexTree()};
  s.tree.sessionId = id;
  // Taken before the session is moved into the map; storing it makes a new session start as not
  // dirty.
  const std::uint64_t hash = formats::config_hash(s.tree);
  sessions_.put(id, std::move(s));
  savedHashes_[id] = hash;
  return id;
}

std::expected<std::string, std::string> RegexAnalysisSessions::clone_session(
    const std::string& sessionId) {
  const Session* src = sessions_.find(sessionId);
  if (!src) return std::unexpected(fmt::format("Session '{}' not found", sessionId));
  Session copy{src->fileId, src->tree.full_clone()};
  std::string id = next_session_id();
  copy.tree.sessionId = id;
  // The copy is a new document: the original keeps its filter file.
  copy.tree.sessionFilePath.reset();
  for (auto& [nid, n] : copy.tree.nodes) {
    n.spill.reset();
    n.clear_rows();
  }
  // No hash is stored for a clone, so is_dirty() compares it with a default tree: a cloned
  // configuration can count as unsaved even if the original was saved.
  sessions_.put(id, std::move(copy));
  return id;
}

void RegexAnalysisSessions::remove_session(const std::string& sessionId) {
  sessions_.erase(sessionId);
  savedHashes_.erase(sessionId);
}

std::vector<std::pair<std::string, std::string>> RegexAnalysisSessions::list_sessions() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(sessions_.size());
  for (const auto& [id, s] : sessions_) out.emplace_back(id, s.fileId);
  return out;
}

void RegexAnalysisSessions::mark_saved(const std::string& sessionId) {
  // An unknown id is ignored, so no hash is left behind for a session that does not exist.
  if (const Session* s = sessions_.find(sessionId)) savedHashes_[sessionId] = formats::config_hash(s->tree);
}

std::optional<bool> RegexAnalysisSessions::is_dirty(const std::string& sessionId) const {
  const Session* s = sessions_.find(sessionId);
  if (!s) return std::nullopt;
  const std::uint64_t now = formats::config_hash(s->tree);
  auto it = savedHashes_.find(sessionId);
  if (it != savedHashes_.end()) return it->second != now;
  return formats::config_hash(model::RegexTree()) != now;
}

namespace {

// One spelling per file: links and ".." in the folders that exist are
// resolved, the rest is taken as written.
std::filesystem::path same_file_key(const std::string& path) {
  // The error_code form reports a failed lookup without throwing; "a/../f" is then still reduced
  // to "f" by its text alone.
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  if (ec) return std::filesystem::path(path).lexically_normal();
  return key;
}

}  // namespace

std::expected<void, std::string> RegexAnalysisSessions::filter_file_free(const std::string& sessionId,
                                                                          const std::string& path) const {
  const std::filesystem::path wanted = same_file_key(path);
  for (const auto& [id, s] : sessions_) {
    // A session may keep its own file, and one without a file claims none.
    if (id == sessionId || !s.tree.sessionFilePath) continue;
    if (same_file_key(*s.tree.sessionFilePath) == wanted)
      return std::unexpected(fmt::format(
          "Filter file {} is already used by session {}. A filter file belongs to one open session: choose another "
          "file.",
          path, id));
  }
  return {};
}

}  // namespace regex_analysis::session
