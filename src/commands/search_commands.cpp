#include "commands/search_commands.hpp"

#include <fmt/format.h>

#include "commands/case_fold.hpp"
#include "regex/regex.hpp"
#include "util/unicode_space.hpp"

namespace commands::search_commands {

using file_model::session::kFileNotFound;
using file_model::session::SessionRegistry;
using file_model::session::SourceReader;
using file_model::session::take_private_reader;
using file_model::session::TextBuffer;
using file_model::search_result::CaptureGroup;
using file_model::search_result::SearchMatch;
using commands::search_summary::SearchSummary;

std::string whole_word_pattern(const std::string& pattern) { return fmt::format("\\b(?:{})\\b", pattern); }

namespace {

// The whole-file scans read through a private reader, so the registry's lock
// is held only to take the reader and to store the matches.
std::expected<SearchSummary, std::string> store(SessionRegistry& registry, const std::string& file_id,
                                                const TextBuffer* source, std::vector<SearchMatch> matches,
                                                SearchSummary summary) {
  auto lock = registry.lock_for_command();
  if (!lock) return std::unexpected(lock.error());
  if (!(*lock)->store_search_results(file_id, source, std::move(matches)))
    return std::unexpected(fmt::format(fmt::runtime(kFileNotFound), file_id));
  return summary;
}

}  // namespace

std::expected<SearchSummary, std::string> search_file(const std::string& file_id, const std::string& pattern,
                                                      bool case_sensitive, bool whole_word,
                                                      std::optional<std::uint64_t> max_results,
                                                      SessionRegistry& registry) {
  auto source = take_private_reader(registry, file_id, kFileNotFound);
  if (!source) return std::unexpected(source.error());
  SourceReader& reader = *source->reader;
  const std::uint64_t line_count = reader.line_count();

  auto re = regex::Regex::compile(whole_word ? whole_word_pattern(pattern) : pattern,
                                  {.case_insensitive = !case_sensitive});
  if (!re) return std::unexpected(fmt::format("Invalid regex: {}", re.error()));
  const auto& names = re->capture_names();

  std::vector<SearchMatch> matches;
  SearchSummary summary;
  regex::Captures caps;
  for (std::uint64_t start = 0; start < line_count; start += kSearchChunkLines) {
    auto lines = reader.read_lines(start, std::min(start + kSearchChunkLines, line_count));
    if (!lines) return std::unexpected(lines.error());
    for (auto& line : *lines) {
      if (max_results && summary.total_matches >= *max_results) {
        summary.completed = false;
        return store(registry, file_id, source->source, std::move(matches), std::move(summary));
      }
      auto hit = re->try_find(line.text, caps);
      if (!hit) return std::unexpected(fmt::format("Search error: {}", hit.error()));
      if (!*hit) continue;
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
  return store(registry, file_id, source->source, std::move(matches), std::move(summary));
}

std::expected<std::vector<std::uint64_t>, std::string> search_file_substring_lines(const std::string& file_id,
                                                                                   const std::string& query,
                                                                                   bool case_insensitive,
                                                                                   SessionRegistry& registry) {
  auto source = take_private_reader(registry, file_id, kFileNotFound);
  if (!source) return std::unexpected(source.error());
  SourceReader& reader = *source->reader;
  const std::uint64_t line_count = reader.line_count();

  std::string needle(util::trim_unicode(query));
  std::vector<std::uint64_t> found;
  if (needle.empty()) return found;
  if (case_insensitive) needle = case_fold(needle);

  std::string lowered;
  for (std::uint64_t start = 0; start < line_count; start += kSearchChunkLines) {
    auto lines = reader.read_lines(start, std::min(start + kSearchChunkLines, line_count));
    if (!lines) return std::unexpected(lines.error());
    for (const auto& line : *lines) {
      std::string_view text = line.text;
      if (case_insensitive) {
        case_fold_into(text, lowered);
        text = lowered;
      }
      if (text.find(needle) != std::string_view::npos) found.push_back(line.line_number);
    }
  }
  return found;
}

}  // namespace commands::search_commands
