// Merging proposals into one open-ended pattern: first by aligning their
// example lines token by token, then by the common prefix of their
// signatures; and automatic merging of neighbours that share an anchor word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "regex_analysis/discovery/pattern_result.hpp"
#include "regex_analysis/discovery/signature.hpp"

namespace regex_analysis::discovery {

struct MergeInput {
  std::vector<std::string> sigParts;
  std::uint64_t count = 0;
  std::string example;
};

inline constexpr const char* kNoCommonStructure =
    "The selected patterns share no common structure in their example lines \u2014 try selecting patterns whose "
    "example lines start with the same tokens (e.g. same keyword, identifier, or punctuation sequence)";

std::optional<PatternResult> merge_patterns(std::vector<MergeInput> inputs);
// The second stage: the common prefix of the signatures the keys spell.
std::optional<Signature> merge_by_sig_parts(const std::vector<std::vector<std::string>>& sig_parts);
std::vector<PatternResult> auto_merge_patterns(std::vector<PatternResult> patterns);

}  // namespace regex_analysis::discovery
