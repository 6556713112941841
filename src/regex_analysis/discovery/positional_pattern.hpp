// The search pattern of one cluster of suggested searches: positions where
// every line holds the same token become literals, positions of one shape
// become typed named groups or wildcards, and the rest falls to a `tail`
// group. Also the label of the node.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace regex_analysis::discovery::suggest {

using NamePool = std::set<std::string, std::less<>>;

// (pattern, label), or nothing.
std::optional<std::pair<std::string, std::string>> build_positional_pattern(const std::vector<std::string>& lines);
std::string build_token_group_pattern(const std::vector<std::string>& distinct, NamePool& pool);
std::string derive_capture_name(std::string_view prefix);
std::string alloc_name(std::string_view base, NamePool& pool);
std::string escape_literal(std::string_view text);
std::string longest_common_prefix(const std::vector<std::string>& texts);

// The non-whitespace runs of a line (space, tab, line feed, form feed and
// carriage return separate them).
std::vector<std::string_view> split_tokens(std::string_view line);

}  // namespace regex_analysis::discovery::suggest
