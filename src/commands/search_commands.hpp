// The file search commands' bodies: one regular expression over every line
// of an open source, keeping one match record per matching line on the
// source, and the plain-text line search of the find box.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/search_summary.hpp"
#include "file_model/session.hpp"

namespace commands::search_commands {

inline constexpr std::uint64_t kSearchChunkLines = 5000;

// The pattern that is compiled: with `whole_word`, "\b(?:{})\b", so that the
// boundaries hold for every alternative of the pattern.
std::string whole_word_pattern(const std::string& pattern);

std::expected<commands::search_summary::SearchSummary, std::string> search_file(
    const std::string& file_id, const std::string& pattern, bool case_sensitive, bool whole_word,
    std::optional<std::uint64_t> max_results, file_model::session::SessionRegistry& registry);

std::expected<std::vector<std::uint64_t>, std::string> search_file_substring_lines(
    const std::string& file_id, const std::string& query, bool case_insensitive,
    file_model::session::SessionRegistry& registry);

}  // namespace commands::search_commands
