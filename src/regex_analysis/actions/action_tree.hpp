// The decoration tree of the `apply_actions` command: a list of actions, each
// aimed at a capture of the stored search matches (its number, its group
// name, or 0 for the whole match), applied to every match of an open file.
// The answer is one record per match: the line's text after the actions and
// the spans their colours set.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "file_model/line_meta.hpp"
#include "file_model/search_result.hpp"
#include "regex_analysis/actions/action_names.hpp"

namespace regex_analysis::actions::action_tree {

// One line after the actions: the same JSON form as a decorated line,
// {"lineNumber", "text", "decorations"}.
struct LineMetaData {
  std::uint64_t lineNumber = 0;
  std::string text;
  std::vector<file_model::line_meta::LineDecorationRange> decorations;
  bool operator==(const LineMetaData&) const = default;
};
util::json::Json to_json(const LineMetaData& l);

struct ActionTree {
  std::vector<model::MappingAction> actions;

  // JSON form {"actions": [MappingAction, ...]}.
  static std::expected<ActionTree, std::string> from_json(const util::json::Json& v);

  // For each match, in order: runs the actions of each capture key on that
  // capture's text (groups first, in key order; a group inside or overlapping
  // an earlier one is skipped), splices the new texts into the line, then
  // runs the actions of key 0 on the new text of the whole match, whose
  // spans follow text that those actions put in front. Variables and the
  // running aggregates live for one call, across the matches, and so does
  // the budget of its big integers.
  std::vector<LineMetaData> apply_to_matches(const std::vector<file_model::search_result::SearchMatch>& matches) const;
};

}  // namespace regex_analysis::actions::action_tree
