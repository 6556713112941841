// Capture references of the agent tools: "$1", "$name", "$b.2", "$name.3"
// resolved against a node's primary and extra patterns, the value they name
// in one result row, and the tokens of a replacement template that name no
// capture. Pure functions: no lock, no state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcp::tools::capture_ref {

struct ResolvedCapture {
  bool found = false;
  std::uint64_t index = 0;
  std::optional<std::uint64_t> duplicate;
  std::string key;  // the key of the row's scoped captures
};

ResolvedCapture resolve(std::string_view primary, const std::vector<std::string>& extras, std::string_view reference);
ResolvedCapture resolve_unscoped(std::string_view pattern, std::string_view body);

// The text a resolved reference names in one row (a view into the row), or
// the empty text; resolving once serves every row of a node.
std::string_view value_in_row(const ResolvedCapture& reference, const std::vector<std::string>& captures,
                              const std::map<std::string, std::string>& scoped_captures);

// The referenced text of one row, or the empty text.
std::string value_for(std::string_view primary, const std::vector<std::string>& extras, std::string_view reference,
                      const std::vector<std::string>& captures,
                      const std::map<std::string, std::string>& scoped_captures);

// "$token" for each token that names no capture, first appearance first.
std::vector<std::string> unknown_replacement_tokens(std::string_view replacement, std::string_view primary,
                                                    const std::vector<std::string>& extras);

}  // namespace mcp::tools::capture_ref
