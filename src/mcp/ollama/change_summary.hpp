// What one tool call of a streamed chat turn changed in a tree (added,
// edited, deleted or ran a node), and a node's place in its tree as the
// labels the user sees, for the turn's change summaries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "regex_analysis/session/sessions.hpp"

namespace mcp {
struct McpState;
}

namespace mcp::ollama {

enum class ChangeKind { Added, Edited, Deleted, Ran };

struct ChangeRecord {
  ChangeKind kind;
  std::string node_id;
  std::string description;  // edits only
};

std::optional<ChangeRecord> classify_change(const std::string& tool, const nlohmann::json& arguments,
                                            const std::string& result_text);

// The labels from the highest ancestor reached (at most 20) down to the
// node; the caller holds the registry locked.
std::vector<std::string> node_path(const regex_analysis::session::RegexAnalysisSessions& sessions,
                                   const std::string& session_id, const std::string& node_id,
                                   const std::string& root_label);

// {action, icon, node_id, path} of one entry of a change summary.
nlohmann::json change_entry(const ChangeRecord& record, std::vector<std::string> path);

// The file name of the log the session is bound to ("" when not open).
std::string session_file_name(const McpState& state, const std::string& session_id);

// The node's path computed under the registry's lock.
std::vector<std::string> node_path_now(const McpState& state, const std::string& session_id,
                                       const std::string& node_id, const std::string& root_label);

}  // namespace mcp::ollama
