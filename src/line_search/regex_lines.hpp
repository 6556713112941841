// The lines of a block that a pattern of the built-in engine matches, each
// on its own text. A clean block (no "\r", valid UTF-8: every line is its
// own text) is searched whole by the block scanner through the built-in
// engine's line matcher; elsewhere every line is matched on its text.
// One per thread: each has its own compiled pattern (and so its own DFA
// cache, which threads sharing one pattern would contend for).
#pragma once

#include <cstdint>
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
  template <class Hit>
  std::expected<bool, std::string> scan(const file_model::line_blocks::Block& b, Hit&& hit) {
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
  explicit RegexLines(std::unique_ptr<BuiltinLineMatcher> m) : matcher_(std::move(m)) {}

  std::unique_ptr<BuiltinLineMatcher> matcher_;
  std::string scratch_;
};

}  // namespace line_search
