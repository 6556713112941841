#include "commands/search_commands.hpp"

#include <fmt/format.h>

#include <cstring>

#include "commands/case_fold.hpp"
#include "line_search/join_parts.hpp"
#include "line_search/literal_finder.hpp"
#include "line_search/regex_lines.hpp"
#include "line_search/piece_search.hpp"
#include "regex/regex.hpp"
#include "util/free_memory.hpp"
#include "util/text.hpp"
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

// The record of a line's first match.
SearchMatch match_record(std::uint64_t line_number, std::string_view text, const regex::Captures& caps,
                         const std::vector<std::optional<std::string>>& names) {
  SearchMatch m;
  m.line_number = line_number;
  m.match_start = caps.start(0);
  m.match_end = caps.end(0);
  for (std::size_t g = 1; g < caps.size(); ++g) {
    if (!caps.matched(g)) continue;
    m.capture_groups.push_back(CaptureGroup{g, names[g], std::string(caps.text(text, g)), caps.start(g), caps.end(g)});
  }
  m.line_text = std::string(text);
  return m;
}

// A worker's search of the file command: each piece's matching lines with
// their first match, on the lines' texts.
class MatchSearcher final : public line_search::PieceSearcher {
 public:
  MatchSearcher(line_search::RegexLines lines, std::vector<std::vector<SearchMatch>>& parts)
      : lines_(std::move(lines)), parts_(parts) {}
  bool begin(std::size_t piece, const file_model::split_parts::LineRange&) override {
    out_ = &parts_[piece];
    return true;
  }
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override {
    line_search::LineMatcher& matcher = lines_.matcher();
    std::optional<std::string> error;
    auto r = lines_.scan(b, [&](std::uint64_t n, std::string_view t) {
      auto hit = matcher.captures(t, caps_);
      if (!hit) {
        error = hit.error();
        return false;
      }
      if (*hit) out_->push_back(match_record(n, t, caps_, matcher.capture_names()));
      return true;
    });
    if (error) return std::unexpected(fmt::format("Search error: {}", *error));
    if (!r) return std::unexpected(fmt::format("Search error: {}", r.error()));
    return true;
  }

 private:
  line_search::RegexLines lines_;
  std::vector<std::vector<SearchMatch>>& parts_;
  std::vector<SearchMatch>* out_ = nullptr;
  regex::Captures caps_;
};

// Room for the matches of a search that took `taken` of the file's `lines`
// lines and kept `kept` matches so far, now `more` more: the matches
// expected over the whole file at the density so far, with a quarter to
// spare, so that the list is rarely moved once it is large (a move holds
// it twice). Room not yet filled costs address space, not memory.
std::size_t room_for(std::size_t kept, std::size_t more, std::uint64_t taken, std::uint64_t lines) {
  const std::size_t need = kept + more;
  if (taken == 0 || taken >= lines) return need;
  const double expected = static_cast<double>(need) * static_cast<double>(lines) / static_cast<double>(taken);
  return std::max(need, static_cast<std::size_t>(std::min(expected * 1.25, static_cast<double>(lines))));
}

// A whole file on disk without a cap on the matches: its pieces searched at
// once, in line blocks, each piece's matches moved into the one list as it
// is handed on, so that only the pieces ahead are held beside it.
std::expected<std::vector<SearchMatch>, std::string> search_split(const std::filesystem::path& path,
                                                                  const file_model::line_index::LineIndex& index,
                                                                  const std::string& text, bool case_sensitive) {
  auto plan = line_search::plan_pieces(path, index, 0, index.size(), 0);
  if (!plan) return std::unexpected(plan.error());
  std::vector<std::vector<SearchMatch>> parts(plan->pieces.size());
  std::vector<SearchMatch> matches;
  const std::size_t ahead = line_search::default_ahead(*plan);
  const auto pieces = plan->pieces;
  const std::uint64_t line_count = index.size();
  auto done = line_search::search_pieces(
      {std::move(*plan), ahead},
      [&](std::size_t) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        auto lines = line_search::RegexLines::compile(text, !case_sensitive);
        if (!lines) return std::unexpected(fmt::format("Invalid regex: {}", lines.error()));
        return std::make_unique<MatchSearcher>(std::move(*lines), parts);
      },
      [&](std::size_t i) {
        std::vector<SearchMatch>& part = parts[i];
        if (matches.size() + part.size() > matches.capacity())
          matches.reserve(room_for(matches.size(), part.size(), pieces[i].to, line_count));
        matches.insert(matches.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        std::vector<SearchMatch>().swap(part);
        return true;
      });
  if (!done) return std::unexpected(done.error());
  return matches;
}

// The finders of the find's needle (already folded when the find folds):
// the needle's bytes, and for an ASCII needle that is folded, its letters
// in either case (which over ASCII text is folding).
struct NeedleFinders {
  NeedleFinders(std::string_view needle, bool fold)
      : exact(std::string(needle)), ascii(fold && util::is_ascii(needle)) {
    if (ascii) either_case.emplace(std::string(needle), true);
  }
  line_search::LiteralFinder exact;
  bool ascii;
  std::optional<line_search::LiteralFinder> either_case;
};

// Appends to `out` the lines of a block whose text holds `needle` (already
// folded when `fold`). A clean block (its lines are their own texts) is
// searched as a whole: ASCII text by the needle in either case when `fold`,
// other text folded at once when `fold` (folding keeps every line feed, so
// lines are still counted by them); other blocks line by line.
void lines_holding(const file_model::line_blocks::Block& b, std::string_view needle, const NeedleFinders& finders,
                   bool fold, std::string& scratch, std::string& folded, std::vector<std::uint64_t>& out) {
  if (needle.find_first_of("\r\n") == std::string_view::npos) {
    const bool ascii = util::is_ascii(b.bytes);
    const bool whole = ascii ? !std::memchr(b.bytes.data(), '\r', b.bytes.size()) : file_model::line_blocks::clean(b.bytes);
    if (whole) {
      std::string_view hay = b.bytes;
      const line_search::LiteralFinder* finder = &finders.exact;
      if (fold && ascii && finders.either_case) {
        finder = &*finders.either_case;
      } else if (fold) {
        case_fold_into(hay, folded);
        hay = folded;
      }
      const char* base = hay.data();
      std::size_t pos = 0, counted = 0;
      std::uint64_t line = b.first_line;
      while (pos < hay.size()) {
        const std::size_t s = finder->find(hay, pos);
        if (s == line_search::LiteralFinder::npos) break;
        line += line_search::count_byte(base + counted, s - counted, '\n');
        out.push_back(line);
        const void* nl = std::memchr(base + s, '\n', hay.size() - s);
        if (!nl) break;
        counted = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
        pos = counted;
        ++line;
      }
      return;
    }
  }
  file_model::line_blocks::for_each_line(b, [&](std::uint64_t n, std::string_view raw) {
    std::string_view text = file_model::line_blocks::line_text(raw, scratch);
    if (fold) {
      case_fold_into(text, folded);
      text = folded;
    }
    if (text.find(needle) != std::string_view::npos) out.push_back(n);
    return true;
  });
}

// A worker's search of the find: each piece's lines holding the needle.
class FindSearcher final : public line_search::PieceSearcher {
 public:
  FindSearcher(const std::string& needle, bool fold, std::vector<std::vector<std::uint64_t>>& parts)
      : needle_(needle), fold_(fold), finders_(needle, fold), parts_(parts) {}
  bool begin(std::size_t piece, const file_model::split_parts::LineRange&) override {
    out_ = &parts_[piece];
    return true;
  }
  std::expected<bool, std::string> block(const file_model::line_blocks::Block& b) override {
    lines_holding(b, needle_, finders_, fold_, scratch_, folded_, *out_);
    return true;
  }

 private:
  const std::string& needle_;
  bool fold_;
  NeedleFinders finders_;
  std::vector<std::vector<std::uint64_t>>& parts_;
  std::vector<std::uint64_t>* out_ = nullptr;
  std::string scratch_, folded_;
};

// The find of a file on disk: its pieces searched at once, in line blocks.
std::expected<std::vector<std::uint64_t>, std::string> find_split(const std::filesystem::path& path,
                                                                  const file_model::line_index::LineIndex& index,
                                                                  const std::string& needle, bool fold) {
  auto plan = line_search::plan_pieces(path, index, 0, index.size(), 0);
  if (!plan) return std::unexpected(plan.error());
  std::vector<std::vector<std::uint64_t>> parts(plan->pieces.size());
  const std::size_t ahead = line_search::small_answers_ahead(*plan);
  auto done = line_search::search_pieces(
      {std::move(*plan), ahead},
      [&](std::size_t) -> std::expected<std::unique_ptr<line_search::PieceSearcher>, std::string> {
        return std::make_unique<FindSearcher>(needle, fold, parts);
      },
      [](std::size_t) { return true; });
  if (!done) return std::unexpected(done.error());
  return line_search::join_parts(parts);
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
  const auto path = reader.file_on_disk();
  if (const auto* index = reader.file_line_index(); index && path && !max_results) {
    auto found = search_split(*path, *index, whole_word ? whole_word_pattern(pattern) : pattern, case_sensitive);
    if (!found) return std::unexpected(found.error());
    summary.total_matches = found->size();
    summary.match_line_numbers.reserve(found->size());
    for (const auto& m : *found) summary.match_line_numbers.push_back(m.line_number);
    auto stored = store(registry, file_id, source->source, std::move(*found), std::move(summary));
    // The pieces' lists and the list's earlier room went back to the heap:
    // its free pages go back to the system, so only the answer stays.
    util::free_memory::give_back();
    return stored;
  }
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
      matches.push_back(match_record(line.line_number, line.text, caps, names));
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

  const auto path = reader.file_on_disk();
  if (const auto* index = reader.file_line_index(); index && path)
    return find_split(*path, *index, needle, case_insensitive);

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
