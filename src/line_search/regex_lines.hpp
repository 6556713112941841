// The lines of a block that a pattern of the built-in engine matches, each
// on its own text. A pattern with a literal that every match holds is
// looked for by that literal over the whole block, and only the lines that
// hold it are cut out, turned into their texts and (unless the pattern is
// the literal and the line its own text) matched. Without a literal, a
// clean block (no "\r", valid UTF-8: every line is its own text) is
// searched whole by the block scanner through the built-in engine's line
// matcher; elsewhere every line is matched on its text.
// One per thread: each has its own compiled pattern (and so its own DFA
// cache, which threads sharing one pattern would contend for).
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "file_model/line_blocks.hpp"
#include "line_search/block_scanner.hpp"
#include "line_search/engine_matchers.hpp"

namespace line_search {

class RegexLines {
 public:
  // The error is the engine's text.
  static std::expected<RegexLines, std::string> compile(std::string_view pattern, bool case_insensitive = false);

  // The matcher: groups of a matching line come from its `captures`.
  LineMatcher& matcher() { return *matcher_; }

  // Calls hit(line_number, text) for each matching line in order; a false
  // from hit stops the scan (answer false). The error is the engine's text.
  // With `candidates`, a pattern looked for by its literal hands on every
  // line holding it unmatched: the hit then matches it itself (when it
  // looks for groups anyway, one match of the line less).
  template <class Hit>
  std::expected<bool, std::string> scan(const file_model::line_blocks::Block& b, Hit&& hit, bool candidates = false) {
    if (literal_) return scan_literal(b, hit, candidates);
    if (file_model::line_blocks::clean(b.bytes)) {
      // The block's lines are their own texts: the scanner hands each
      // matching one over with its "\n", which is all there is to strip.
      struct Sink final : MatchSink {
        explicit Sink(Hit& h) : hit(h) {}
        bool on_match(std::string_view line, std::uint64_t n) override {
          if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
          return hit(n - 1, line);
        }
        Hit& hit;
      } sink(hit);
      BlockScanner scanner(*matcher_, sink, b.first_line);
      return scanner.scan(b.bytes);
    }
    std::expected<bool, std::string> answer = true;
    file_model::line_blocks::for_each_line(b, [&](std::uint64_t n, std::string_view raw) {
      std::string_view text = file_model::line_blocks::line_text(raw, scratch_);
      auto m = matcher_->line_matches(text);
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
  explicit RegexLines(std::unique_ptr<BuiltinLineMatcher> m);

  // A line's text holds the literal only where its bytes do (its text is
  // its bytes with the line end cut and invalid sequences replaced, and the
  // literal is whole characters other than U+FFFD), so the lines holding
  // the literal are all the candidates there are.
  template <class Hit>
  std::expected<bool, std::string> scan_literal(const file_model::line_blocks::Block& b, Hit& hit, bool candidates) {
    const std::string_view bytes = b.bytes;
    const char* base = bytes.data();
    std::size_t pos = 0, counted = 0;
    std::uint64_t line = b.first_line;
    while (pos < bytes.size()) {
      const std::size_t s = literal_->find(bytes, pos);
      if (s == LiteralFinder::npos) break;
      std::size_t start = pos;
      if (s > pos) {
        const void* nl = ::memrchr(base + pos, '\n', s - pos);
        if (nl) start = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      }
      const void* nl = std::memchr(base + s, '\n', bytes.size() - s);
      const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : bytes.size();
      const std::string_view raw = bytes.substr(start, end - start);
      pos = end + 1;
      const std::string_view text = file_model::line_blocks::line_text(raw, scratch_);
      if (!candidates && (!literal_exact_ || text.data() != raw.data() || text.size() != raw.size())) {
        auto m = matcher_->line_matches(text);
        if (!m) return std::unexpected(m.error());
        if (!*m) continue;
      }
      line += count_byte(base + counted, start - counted, '\n');
      counted = start;
      if (!hit(line, text)) return false;
    }
    return true;
  }

  std::unique_ptr<BuiltinLineMatcher> matcher_;
  const LiteralFinder* literal_ = nullptr;  // the matcher's, when it holds for line texts
  bool literal_exact_ = false;
  std::string scratch_;
};

}  // namespace line_search
