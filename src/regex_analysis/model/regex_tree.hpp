// One analysis session's data: the tree of nodes under "root", the action
// macros, regular-expression macros, variables and markers, and the one id
// counter for "node_{}", "act_{}" and "mk_{}". Every edit of a session goes
// through these operations; the registry's lock serialises them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "regex_analysis/model/marker_entry.hpp"
#include "regex_analysis/model/ordered_map.hpp"
#include "regex_analysis/model/regex_node.hpp"
#include "regex_analysis/model/session_data.hpp"
#include "regex_analysis/model/tree_node_view.hpp"
#include "regex_analysis/model/variable_table.hpp"
#include "regex_analysis/model/spill_config.hpp"

namespace regex_analysis::model {

using Result = std::expected<void, std::string>;

// What `update_node` writes: on a search node its patterns, replacements and
// search type (blank extras dropped), and the result view with the table
// configuration when a view is given; on every node the summary.
struct NodeEdit {
  std::string pattern;
  std::vector<std::string> extraPatterns;
  std::string replacement;
  std::vector<std::string> extraReplacements;
  SearchType searchType = SearchType::pcre2;
  std::optional<NodeResultView> resultView;
  std::optional<TableConfig> tableConfig;
  std::string summary;
};

class RegexTree {
 public:
  // Longest pattern that regular-expression macros may expand to.
  static constexpr std::size_t kMaxExpandedPatternBytes = 1'048'576;
  static constexpr int kMaxMacroPasses = 10;

  // A tree with only the root ("root", summary "Root File") and counter 1.
  RegexTree();

  std::string rootId = "root";
  OrderedMap<RegexNode> nodes;
  std::map<std::string, ActionMacro> macros;
  std::map<std::string, std::string> regexMacros;
  VariableTable variables;
  std::vector<MarkerEntry> markers;
  std::string sessionId;
  std::optional<std::string> sessionFilePath;
  std::optional<model::SpillConfig> spillConfig;
  // Next number for created ids. Kept 64 bits wide so it never wraps to
  // numbers in use; loaded ids are read as 32-bit numbers.
  std::uint64_t idCounter = 1;

  RegexNode* node(const std::string& id) { return nodes.find(id); }
  const RegexNode* node(const std::string& id) const { return nodes.find(id); }
  const RegexNode& root() const { return *nodes.find(rootId); }

  // Takes the counter's value for `prefix` + number and raises it.
  std::string next_id(std::string_view prefix);

  // ---- node editing
  std::expected<std::string, std::string> add_node(const std::string& parentId,
                                                   std::string pattern, std::string replacement,
                                                   SearchType searchType);
  Result delete_node(const std::string& id);
  Result move_node(const std::string& id, std::int32_t offset);
  Result update_node(const std::string& id, NodeEdit edit);
  Result set_node_enabled(const std::string& id, bool enabled);
  void mark_stale(const std::string& id);
  void clear_subtree_runtime(const std::string& id);
  // Clears every node's results, drops spill handles, resets generated
  // reports and removes the variables that are not user variables.
  void clear_all_results();
  // Inserts the regular-expression macros ("${name}") into a pattern; fails
  // when the expansion would pass kMaxExpandedPatternBytes.
  std::expected<std::string, std::string> expand_regex_macros(const std::string& pattern) const;

  // ---- report, template and history nodes
  std::expected<std::string, std::string> add_report(const std::string& parentId,
                                                     std::string_view name);
  std::expected<std::string, std::string> get_template_doc(const std::string& id) const;
  Result set_template_doc(const std::string& id, std::string doc);
  Result set_report_output_format(const std::string& id, ReportOutputFormat format);
  Result set_generated_auto_save(const std::string& id, bool enabled, std::string pattern);
  void clear_generated_outputs();
  // The history node's id and its file's path ("{sessionId}.llmhistory.jsonl"
  // in `folder`), creating the node first under the root when there is none.
  std::pair<std::string, std::string> ensure_llm_history_node(const std::filesystem::path& folder);

  // ---- actions, markers, table view state
  std::expected<std::string, std::string> add_action(const std::string& nodeId,
                                                     std::uint64_t captureGroup,
                                                     ActionType actionType, ActionParams params);
  Result set_actions(const std::string& nodeId, std::vector<MappingAction> actions);
  Result delete_action(const std::string& actionId);
  Result move_action(const std::string& actionId, std::int32_t offset);
  Result update_action(const std::string& actionId, ActionParams params);
  std::expected<MarkerEntry, std::string> add_marker(const std::string& nodeId,
                                                     std::uint64_t lineIndex,
                                                     std::optional<std::string> description);
  Result move_marker(const std::string& markerId, std::int32_t offset);
  Result delete_marker(const std::string& markerId);
  Result update_marker(const std::string& markerId, std::string description);
  Result set_table_column_widths(const std::string& nodeId, std::vector<double> widths);
  Result update_table_view_state(const std::string& nodeId, TableViewState state);

  // ---- copies
  // A copy for a parallel worker: every node and setting, no rows in memory,
  // no capture maxima, results version 0; spill handles are kept.
  RegexTree lean_clone() const;
  // A copy of every node with all fields; rows are shared, caches empty.
  RegexTree full_clone() const { return *this; }
  std::expected<std::string, std::string> clone_subtree_into(
      const std::string& sourceId, const std::optional<std::string>& parentId);
  std::expected<std::string, std::string> copy_subtree_with_summary(
      const std::string& sourceId, const std::string& targetParentId,
      std::optional<std::string> summary);

  // ---- filter-file data
  SessionData to_session_data() const;
  void load_from_views(std::vector<TreeNodeView> views);
  void load_from_session_data(SessionData data);

 private:
  std::pair<RegexNode*, std::size_t> find_action(const std::string& actionId);
};

// Checks that a filter file's node views form one tree: a root, every
// child id naming a node whose parent is the listing node, each node
// reached once from the root. Answers the refusal text.
std::expected<void, std::string> validate_tree_views(const std::vector<TreeNodeView>& views);

}  // namespace regex_analysis::model
