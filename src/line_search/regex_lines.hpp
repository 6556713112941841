// The lines of a block that a pattern of the built-in engine matches, each
// on its own text: in a clean block (no "\r", valid UTF-8) the pattern's
// line-block form finds the candidate lines by its DFA, elsewhere every
// line is matched on its text. The searches of file lines (the file search
// command, the default root search type) are built on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

#include "file_model/line_blocks.hpp"
#include "regex/regex.hpp"

namespace line_search {

class RegexLines {
 public:
  // `line`: the pattern compiled for single lines; `block`: the same with
  // the line-block option, or null.
  RegexLines(const regex::Regex& line, const regex::Regex* block)
      : line_(line), block_(block && block->block_exact() && !line.whole_text_anchors() ? block : nullptr) {}

  // Calls hit(line_number, text) for each matching line in order; a false
  // from hit stops the scan (answer false). The error is the engine's text.
  template <class Hit>
  std::expected<bool, std::string> scan(const file_model::line_blocks::Block& b, Hit&& hit) {
    if (block_ && file_model::line_blocks::clean(b.bytes)) return scan_clean(b, hit);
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
  template <class Hit>
  std::expected<bool, std::string> scan_clean(const file_model::line_blocks::Block& b, Hit& hit) {
    const std::string_view bytes = b.bytes;
    const char* base = bytes.data();
    std::size_t pos = 0, counted = 0;
    std::uint64_t line = b.first_line;
    while (pos < bytes.size()) {
      auto found = block_->try_find_span(bytes, pos);
      if (!found) return std::unexpected(found.error());
      if (!*found || (*found)->first >= bytes.size()) break;
      const std::size_t s = (*found)->first;
      std::size_t start = pos;
      if (s > pos) {
        const void* nl = ::memrchr(base + pos, '\n', s - pos);
        if (nl) start = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      }
      const void* nl = std::memchr(base + s, '\n', bytes.size() - s);
      const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : bytes.size();
      line += count_newlines(base + counted, start - counted);
      counted = start;
      if (!hit(line, bytes.substr(start, end - start))) return false;
      pos = end + 1;
    }
    return true;
  }

  static std::uint64_t count_newlines(const char* p, std::size_t n) {
    std::uint64_t c = 0;
    for (const char* end = p + n; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
         ++p)
      ++c;
    return c;
  }

  const regex::Regex& line_;
  const regex::Regex* block_;
  std::string scratch_;
};

}  // namespace line_search
