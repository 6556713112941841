/*
 * Reduces HTML to text by exact string replacement and a one-flag scan, without parsing it.
 * Line-ending tags and cell borders must be replaced before strip_html_to_text runs, since it
 * drops tags without leaving anything in their place. The tidying is separate and treats angle
 * brackets as ordinary characters.
 */
#include "regex_analysis/reports/plain_text.hpp"

#include <array>

#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::reports {

namespace {

using util::replace_all;

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

constexpr std::array<std::string_view, 13> kLineEnds{
    "<br>", "<br/>", "<br />", "</p>", "</div>", "</li>", "</tr>",
    "</h1>", "</h2>", "</h3>", "</h4>", "</h5>", "</h6>"};

}  // namespace

std::string strip_html_to_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out += c;
    }
  }
  return out;
}

std::string template_html_to_plain(std::string_view html) {
  std::string s(html);
  for (std::string_view tag : kLineEnds) {
    s = replace_all(s, tag, "\n");
    // Only all-lower and all-upper spellings match; a mixed-case tag, or one with attributes, is
    // stripped later and gives no line feed.
    s = replace_all(s, upper_ascii(tag), "\n");
  }
  s = replace_all(s, "</td><td>", " | ");
  s = replace_all(s, "</TD><TD>", " | ");
  return strip_html_to_text(s);
}

std::string tidy_plain_lines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    std::size_t nl = text.find('\n', i);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The separator goes before each line but the first, so "a\nb\n" comes out as "a\nb".
    if (!first) joined += '\n';
    joined.append(util::trim_unicode_end(line));
    first = false;
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  return replace_all(joined, "\n\n\n", "\n\n");
}

}  // namespace regex_analysis::reports
