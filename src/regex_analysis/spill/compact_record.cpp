#include "regex_analysis/spill/compact_record.hpp"

#include "util/json_scan.hpp"

namespace regex_analysis::spill {

namespace {

// Walks the writer's layout byte by byte: every piece must be there as the
// writer puts it, or the walk fails.
class Walk {
 public:
  explicit Walk(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  bool at(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // A string without escapes or control characters.
  bool string(std::string_view& out) {
    if (!at('"')) return false;
    const std::size_t end = util::json::scan::plain_run_end(s_, i_);
    if (end >= s_.size() || s_[end] != '"') return false;
    out = s_.substr(i_, end - i_);
    i_ = end + 1;
    return true;
  }
  // An unsigned number as the writer writes it: "0", or digits without a
  // leading zero up to 2^64 - 1.
  bool number() {
    static constexpr std::string_view kMax = "18446744073709551615";
    std::size_t n = 0;
    while (i_ + n < s_.size() && s_[i_ + n] >= '0' && s_[i_ + n] <= '9') ++n;
    if (n == 0 || n > kMax.size() || (n > 1 && s_[i_] == '0')) return false;
    if (n == kMax.size() && s_.substr(i_, n) > kMax) return false;
    i_ += n;
    return true;
  }
  bool boolean() { return word("true") || word("false"); }
  bool colour(std::string_view key) {
    std::string_view ignored;
    return word(key) && string(ignored);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// {"start":N,"end":N[,"fgColor":S][,"bgColor":S],"bold":B,"italic":B,"underline":B}
bool decoration(Walk& w) {
  if (!w.word("{\"start\":") || !w.number() || !w.word(",\"end\":") || !w.number()) return false;
  if (w.word(",\"fgColor\":")) {
    std::string_view ignored;
    if (!w.string(ignored)) return false;
  }
  if (w.word(",\"bgColor\":")) {
    std::string_view ignored;
    if (!w.string(ignored)) return false;
  }
  return w.word(",\"bold\":") && w.boolean() && w.word(",\"italic\":") && w.boolean() && w.word(",\"underline\":") &&
         w.boolean() && w.at('}');
}

// S:{[ "fgColor":S ][ , ][ "bgColor":S ]}, the comma only between the two.
bool style(Walk& w) {
  std::string_view ignored;
  if (!w.string(ignored) || !w.word(":{")) return false;
  const bool fg = w.colour("\"fgColor\":");
  if (fg && w.at('}')) return true;
  if (fg && !w.at(',')) return false;
  const bool bg = w.colour("\"bgColor\":");
  return (bg || !fg) && w.at('}');
}

}  // namespace

bool read_compact_record(std::string_view text, CompactRecord& out) {
  out.captures.clear();
  Walk w(text);
  if (!w.word("{\"lineNumber\":") || !w.number() || !w.word(",\"originalText\":") || !w.string(out.original_text) ||
      !w.word(",\"displayText\":") || !w.string(out.display_text) || !w.word(",\"decorations\":["))
    return false;
  out.decorated = !w.at(']');
  if (out.decorated) {
    do {
      if (!decoration(w)) return false;
    } while (w.at(','));
    if (!w.at(']')) return false;
  }
  if (!w.word(",\"captures\":[")) return false;
  if (!w.at(']')) {
    do {
      if (!w.string(out.captures.emplace_back())) return false;
    } while (w.at(','));
    if (!w.at(']')) return false;
  }
  if (!w.word(",\"captureStyles\":{")) return false;
  out.styled = !w.at('}');
  if (out.styled) {
    do {
      if (!style(w)) return false;
    } while (w.at(','));
    if (!w.at('}')) return false;
  }
  return w.at('}') && w.done();
}

}  // namespace regex_analysis::spill
