// The registry of open analysis sessions: session id ("ra_{}", counted from
// 1 and never reused) to the analysed file and the tree, with the saved
// fingerprint of each tree for the dirty check. A filter file belongs to at
// most one open session. Shared behind one lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "regex_analysis/model/ordered_map.hpp"
#include "regex_analysis/model/regex_tree.hpp"
#include "util/guarded.hpp"

namespace regex_analysis::session {

struct Session {
  std::string fileId;
  model::RegexTree tree;
};

class RegexAnalysisSessions {
 public:
  std::string create_session(std::string fileId);
  std::expected<std::string, std::string> clone_session(const std::string& sessionId);
  void remove_session(const std::string& sessionId);
  Session* get_session(const std::string& sessionId) { return sessions_.find(sessionId); }
  const Session* get_session(const std::string& sessionId) const { return sessions_.find(sessionId); }
  // (session id, file id) per session, in creation order.
  std::vector<std::pair<std::string, std::string>> list_sessions() const;
  void mark_saved(const std::string& sessionId);
  std::optional<bool> is_dirty(const std::string& sessionId) const;
  // Whether the session `sessionId` may be bound to the filter file at
  // `path`: refused, naming the holder, when another open session's tree
  // names the same file (by any spelling of its path).
  std::expected<void, std::string> filter_file_free(const std::string& sessionId, const std::string& path) const;

 private:
  std::string next_session_id();

  model::OrderedMap<Session> sessions_;
  std::unordered_map<std::string, std::uint64_t> savedHashes_;
  std::uint64_t counter_ = 1;  // 64 bits wide: ids are never handed out twice
};

// The registry as the shared state holds it: behind one poisonable lock.
using SharedSessions = util::Guarded<RegexAnalysisSessions>;

}  // namespace regex_analysis::session
