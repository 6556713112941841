// The session fingerprint: the canonical JSON text (sorted keys, unquoted,
// a comma after every element) of the tree's settings and SipHash-1-3 over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regex_analysis/model/regex_tree.hpp"
#include "util/json_reader.hpp"

namespace regex_analysis::formats {

// Appends the canonical text of `v` to `out`.
void canonicalize_json(const util::json::Json& v, std::string& out);

// The fingerprint of the tree's settings as a filter file would hold them
// (no generated-report state, no on-disk flag): the dirty check compares it.
std::uint64_t config_hash(const model::RegexTree& tree);

}  // namespace regex_analysis::formats
