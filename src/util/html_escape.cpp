/*
 * Both public functions share one pass over the text and differ only in whether quotes are
 * replaced.
 */
#include "util/html_escape.hpp"

namespace util {

namespace {

std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Each input character is looked at once, so the "&" of an entity just written is not
      // escaped again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': if (quotes) out += "&quot;"; else out += c; break;
      case '\'': if (quotes) out += "&#39;"; else out += c; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string escape_html(std::string_view text) { return escape(text, true); }
std::string escape_html_text(std::string_view text) { return escape(text, false); }

}  // namespace util
