/*
 * Reads the source into one buffer, cuts it after the last newline, scans the whole lines and
 * moves the tail to the front for the next round. A block ends at a line end except at the end of
 * the file, where an unterminated last line goes along. A stop asked for by the sink counts as
 * success, not as an error.
 */
#include "regex_analysis/rg_search/line_searcher.hpp"

#include <cstring>
#include <vector>

namespace regex_analysis::rg_search {

std::expected<void, std::string> search_lines(ByteSource& source, LineMatcher& matcher, MatchSink& sink) {
  std::vector<char> buf(kSearchBlockBytes);
  std::size_t filled = 0;
  bool eof = false;
  BlockScanner scanner(matcher, sink, 0);
  std::uint64_t scanned = 0;
  while (!eof) {
    if (!sink.keep_going()) return {};
    if (filled == buf.size()) buf.resize(buf.size() * 2);  // a line longer than the buffer
    std::size_t before = filled;
    while (filled < buf.size()) {
      auto n = source.read(buf.data() + filled, buf.size() - filled);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) {
        eof = true;
        break;
      }
      filled += *n;
    }
    // Whole lines only; the tail waits for the next read.
    std::size_t end = filled;
    if (!eof) {
      const void* last = ::memrchr(buf.data() + before, '\n', filled - before);
      if (!last && before > 0) last = ::memrchr(buf.data(), '\n', before);
      if (!last) continue;
      end = static_cast<std::size_t>(static_cast<const char*>(last) - buf.data()) + 1;
    }
    if (end > 0) {
      // The sink gets the number of bytes before this block, so `scanned` grows only after the
      // call.
      sink.on_block(scanned);
      scanned += end;
      auto r = scanner.scan(std::string_view(buf.data(), end));
      if (!r) return std::unexpected(r.error());
      if (!*r) return {};
    }
    std::memmove(buf.data(), buf.data() + end, filled - end);
    filled -= end;
  }
  return {};
}

}  // namespace regex_analysis::rg_search
