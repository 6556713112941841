/*
 * Picks the display text and captures out of one JSON record in a single forward pass, as views
 * that live only as long as its text. A backslash anywhere is refused up front, which lets the
 * cursor take the next quote as a string's end. Keys are then read in whatever order they come,
 * and other values are passed over. After a false answer `out` may be partly filled.
 */
#include "regex_analysis/spill/record_strings.hpp"

#include <cstring>

namespace regex_analysis::spill {

namespace {

// Walks a record's text without escapes: every quote opens or closes a string.
class Walk {
 public:
  explicit Walk(std::string_view s) : s_(s) {}
  // A failed match moves past white space only, so the caller can try another character at the
  // same place.
  bool at(char c) {
    ws();
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  // A string at the cursor; false when there is none.
  bool string(std::string_view& out) {
    if (!at('"')) return false;
    const auto* end = static_cast<const char*>(std::memchr(s_.data() + i_, '"', s_.size() - i_));
    if (!end) return false;
    const std::size_t to = static_cast<std::size_t>(end - s_.data());
    out = s_.substr(i_, to - i_);
    i_ = to + 1;
    return true;
  }
  // Passes over one value of any kind.
  bool skip_value() {
    ws();
    if (i_ >= s_.size()) return false;
    std::string_view ignored;
    if (s_[i_] == '"') return string(ignored);
    if (s_[i_] != '{' && s_[i_] != '[') {
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']') ++i_;
      // A bare value that runs to the end of the text is refused, because the record's closing
      // brace must still follow.
      return i_ < s_.size();
    }
    int depth = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Strings are passed over whole, so a bracket inside quotes does not change the depth.
      if (c == '"') {
        if (!string(ignored)) return false;
        continue;
      }
      ++i_;
      if (c == '{' || c == '[') ++depth;
      // For [[1],2] the depth goes 1, 2, 1, 0 and the walk stops just past the last bracket.
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }

 private:
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool read_record_strings(std::string_view text, RecordStrings& out) {
  if (std::memchr(text.data(), '\\', text.size())) return false;
  out.display_text = {};
  out.captures.clear();
  Walk w(text);
  if (!w.at('{')) return false;
  if (w.at('}')) return true;
  do {
    std::string_view key;
    if (!w.string(key) || !w.at(':')) return false;
    if (key == "displayText") {
      if (!w.string(out.display_text)) return false;
    } else if (key == "captures") {
      if (!w.at('[')) return false;
      if (!w.at(']')) {
        do {
          std::string_view cell;
          if (!w.string(cell)) return false;
          out.captures.push_back(cell);
        } while (w.at(','));
        if (!w.at(']')) return false;
      }
    } else if (key == "scopedCaptures") {
      if (!w.at('{') || !w.at('}')) return false;
    } else if (!w.skip_value()) {
      return false;
    }
  } while (w.at(','));
  return w.at('}');
}

}  // namespace regex_analysis::spill
