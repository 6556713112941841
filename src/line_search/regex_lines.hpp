// The lines of a block that a pattern of the built-in engine matches, each
// on its own text. In a clean block (no "\r", valid UTF-8) the candidate
// lines come from a literal every match holds, else from the pattern's
// line-block form (its DFA); elsewhere every line is matched on its text.
// One per thread: each has its own compiled pattern (and so its own DFA
// cache, which threads sharing one pattern would contend for).
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "file_model/line_blocks.hpp"
#include "line_search/literal_finder.hpp"
#include "regex/regex.hpp"

namespace line_search {

class RegexLines {
 public:
  // The error is the engine's text.
  static std::expected<RegexLines, std::string> compile(std::string_view pattern, bool case_insensitive = false);

  // The pattern as compiled for single lines.
  const regex::Regex& line() const { return line_; }

  // Calls hit(line_number, text) for each matching line in order; a false
  // from hit stops the scan (answer false). The error is the engine's text.
  template <class Hit>
  std::expected<bool, std::string> scan(const file_model::line_blocks::Block& b, Hit&& hit) {
    if ((literal_ || block_) && file_model::line_blocks::clean(b.bytes)) return scan_clean(b, hit);
    std::expected<bool, std::string> answer = true;
    file_model::line_blocks::for_each_line(b, [&](std::uint64_t n, std::string_view raw) {
      std::string_view text = file_model::line_blocks::line_text(raw, scratch_);
      auto m = line_.try_is_match(text);
      if (!m) {
        answer = std::unexpected(m.error());
        return false;
      }
      if (*m && !hit(n, text)) {
        answer = false;
        return false;
      }
      return true;
    });
    return answer;
  }

 private:
  RegexLines(regex::Regex line, std::optional<regex::Regex> block, std::optional<LiteralFinder> literal, bool exact)
      : line_(std::move(line)), block_(std::move(block)), literal_(std::move(literal)), literal_exact_(exact) {}

  // The first candidate match at or after `pos`: its start, or npos.
  std::expected<std::size_t, std::string> candidate(std::string_view bytes, std::size_t pos) const {
    if (literal_) return literal_->find(bytes, pos);
    auto found = block_->try_find_span(bytes, pos);
    if (!found) return std::unexpected(found.error());
    return *found ? (*found)->first : std::string_view::npos;
  }

  template <class Hit>
  std::expected<bool, std::string> scan_clean(const file_model::line_blocks::Block& b, Hit& hit) {
    const std::string_view bytes = b.bytes;
    const char* base = bytes.data();
    std::size_t pos = 0, counted = 0;
    std::uint64_t line = b.first_line;
    while (pos < bytes.size()) {
      auto found = candidate(bytes, pos);
      if (!found) return std::unexpected(found.error());
      if (*found == std::string_view::npos || *found >= bytes.size()) break;
      const std::size_t s = *found;
      std::size_t start = pos;
      if (s > pos) {
        const void* nl = ::memrchr(base + pos, '\n', s - pos);
        if (nl) start = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      }
      const void* nl = std::memchr(base + s, '\n', bytes.size() - s);
      const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : bytes.size();
      const std::string_view text = bytes.substr(start, end - start);
      pos = end + 1;
      if (literal_ && !literal_exact_) {
        // A literal candidate is a line that holds the literal: the
        // pattern decides.
        auto m = line_.try_is_match(text);
        if (!m) return std::unexpected(m.error());
        if (!*m) continue;
      }
      line += count_byte(base + counted, start - counted, '\n');
      counted = start;
      if (!hit(line, text)) return false;
    }
    return true;
  }

  regex::Regex line_;
  std::optional<regex::Regex> block_;    // only when its matches start on matching lines
  std::optional<LiteralFinder> literal_;
  bool literal_exact_ = false;           // the pattern is the literal itself
  std::string scratch_;
};

}  // namespace line_search
