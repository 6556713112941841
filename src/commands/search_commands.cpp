#include "commands/search_commands.hpp"

#include <fmt/format.h>

#include "commands/unicode_text.hpp"
#include "regex/regex.hpp"
#include "util/unicode_space.hpp"

namespace commands::search_commands {

using file_model::session::kFileNotFound;
using file_model::session::SessionRegistry;
using file_model::session::TextBuffer;
using file_model::session::with_buffer;
using file_model::search_result::CaptureGroup;
using file_model::search_result::SearchMatch;
using commands::search_summary::SearchSummary;

std::string whole_word_pattern(const std::string& pattern) { return fmt::format("\\b(?:{})\\b", pattern); }

std::expected<SearchSummary, std::string> search_file(const std::string& file_id, const std::string& pattern,
                                                      bool case_sensitive, bool whole_word,
                                                      std::optional<std::uint64_t> max_results,
                                                      SessionRegistry& registry) {
  return with_buffer(registry, file_id, kFileNotFound,
                     [&](TextBuffer& buffer) -> std::expected<SearchSummary, std::string> {
    const std::uint64_t line_count = buffer.metadata().line_count;

    auto re = regex::Regex::compile(whole_word ? whole_word_pattern(pattern) : pattern,
                                    {.case_insensitive = !case_sensitive});
    if (!re) return std::unexpected(fmt::format("Invalid regex: {}", re.error()));
    const auto& names = re->capture_names();

    std::vector<SearchMatch> matches;
    SearchSummary summary;
    regex::Captures caps;
    for (std::uint64_t start = 0; start < line_count; start += kSearchChunkLines) {
      auto lines = buffer.read_lines_direct(start, std::min(start + kSearchChunkLines, line_count));
      if (!lines) return std::unexpected(lines.error());
      for (auto& line : *lines) {
        if (max_results && summary.total_matches >= *max_results) {
          summary.completed = false;
          buffer.set_search_results(std::move(matches));
          return summary;
        }
        if (!re->find(line.text, caps)) continue;
        SearchMatch m;
        m.line_number = line.line_number;
        m.match_start = caps.start(0);
        m.match_end = caps.end(0);
        for (std::size_t g = 1; g < caps.size(); ++g) {
          if (!caps.matched(g)) continue;
          m.capture_groups.push_back(
              CaptureGroup{g, names[g], std::string(caps.text(line.text, g)), caps.start(g), caps.end(g)});
        }
        m.line_text = std::move(line.text);
        matches.push_back(std::move(m));
        summary.match_line_numbers.push_back(line.line_number);
        ++summary.total_matches;
      }
    }
    buffer.set_search_results(std::move(matches));
    return summary;
  });
}

std::expected<std::vector<std::uint64_t>, std::string> search_file_substring_lines(const std::string& file_id,
                                                                                   const std::string& query,
                                                                                   bool case_insensitive,
                                                                                   SessionRegistry& registry) {
  return with_buffer(registry, file_id, kFileNotFound,
                     [&](TextBuffer& buffer) -> std::expected<std::vector<std::uint64_t>, std::string> {
    const std::uint64_t line_count = buffer.metadata().line_count;

    std::string needle(util::trim_unicode(query));
    std::vector<std::uint64_t> found;
    if (needle.empty()) return found;
    if (case_insensitive) needle = unicode_lower(needle);

    std::string lowered;
    for (std::uint64_t start = 0; start < line_count; start += kSearchChunkLines) {
      auto lines = buffer.read_lines_direct(start, std::min(start + kSearchChunkLines, line_count));
      if (!lines) return std::unexpected(lines.error());
      for (const auto& line : *lines) {
        std::string_view text = line.text;
        if (case_insensitive) {
          unicode_lower_into(text, lowered);
          text = lowered;
        }
        if (text.find(needle) != std::string_view::npos) found.push_back(line.line_number);
      }
    }
    return found;
  });
}

}  // namespace commands::search_commands
