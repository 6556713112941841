// The bodies of the filter-file commands, callable with the session
// registry by the dispatcher and by the agent tools.
#pragma once

#include <expected>
#include <string>

#include "regex_analysis/model/session_data.hpp"
#include "regex_analysis/session/sessions.hpp"

namespace regex_analysis::commands {

// Writes the session's tree to `filePath` (extension "tvfilter" or
// "tvsession"); with `stripAiNodes` the agent-made nodes and everything
// below them are left out and the session keeps its saved state. The
// tree's file path becomes `filePath` once the file is written.
std::expected<void, std::string> ra_save(const std::string& sessionId, const std::string& filePath,
                                         bool stripAiNodes, session::SharedSessions& sessions);

// Replaces the session's tree from the filter file at `filePath` (at most
// 16 MiB, extension checked before reading) and marks it saved.
std::expected<void, std::string> ra_load(const std::string& sessionId, const std::string& filePath,
                                         session::SharedSessions& sessions);

// Removes the agent-made nodes and their subtrees from a filter-file record,
// and their ids from every children list.
void strip_agent_nodes(model::SessionData& data);

}  // namespace regex_analysis::commands
