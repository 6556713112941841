#include "pdf/html_to_markdown.hpp"

#include <optional>
#include <vector>

#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace pdf {

namespace {

constexpr auto npos = std::string_view::npos;

bool begins(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string trimmed(std::string_view s) { return std::string(util::trim_unicode(s)); }

// The body part: after the first "<body>" to the last "</body>".
std::string_view body_of(std::string_view html) {
  std::size_t start = 0;
  if (auto b = html.find("<body>"); b != npos) start = b + 6;
  std::size_t end = html.size();
  if (auto e = html.rfind("</body>"); e != npos) end = e;
  if (end < start) return {};
  return html.substr(start, end - start);
}

// Length of a text piece at the start of `rest`: up to the next "<" (at
// least one byte), or everything when a "<" has no ">" after it.
std::size_t text_piece(std::string_view rest) {
  std::size_t lt = rest.find('<', 1);
  if (rest[0] == '<') {
    // Only reached when this "<" has no ">" after it.
    return rest.size();
  }
  if (lt == npos) return rest.size();
  if (rest.find('>', lt) == npos) return rest.size();
  return lt;
}

// Length of the tag at the start of `rest` through its ">", or 0 when
// `rest` does not start with a tag that closes.
std::size_t tag_length(std::string_view rest) {
  if (rest.empty() || rest[0] != '<') return 0;
  std::size_t gt = rest.find('>');
  return gt == npos ? 0 : gt + 1;
}

// The step both walks end with at `rest`: a line break writes `line_break`,
// any other closed tag is dropped, and otherwise the text up to the next tag
// is decoded into `out` (trimmed when `trim`). Answers the bytes it used.
std::size_t markup_step(std::string& out, std::string_view rest, char line_break, bool trim) {
  if (begins(rest, "<br")) {
    out += line_break;
    std::size_t gt = rest.find('>');
    return gt == npos ? 3 : gt + 1;
  }
  if (std::size_t n = tag_length(rest)) return n;
  std::size_t n = text_piece(rest);
  std::string text = decode_entities(rest.substr(0, n));
  out += trim ? util::trim_unicode(text) : std::string_view(text);
  return n;
}

// The next element opened by `open` at or after `from` in `s`: its content
// runs from after the first ">" (from the tag itself when there is none) to
// `close`, or to the end. `from` moves past `close`, or to npos when no
// `close` follows.
std::optional<std::string_view> next_element(std::string_view s, std::string_view open, std::string_view close,
                                              std::size_t& from) {
  std::size_t o = s.find(open, from);
  if (o == npos) return std::nullopt;
  std::size_t gt = s.find('>', o);
  std::size_t start = gt == npos ? o : gt + 1;
  std::size_t cl = s.find(close, o);
  std::size_t end = cl == npos ? s.size() : cl;
  from = cl == npos ? npos : cl + close.size();
  return start <= end ? s.substr(start, end - start) : std::string_view();
}

void fenced(std::string& out, std::string_view text) {
  out += "```\n";
  std::string decoded = decode_entities(text);
  std::string_view d = decoded;
  std::size_t pos = 0;
  while (pos <= d.size()) {
    std::size_t nl = d.find('\n', pos);
    std::string_view line = d.substr(pos, nl == npos ? npos : nl - pos);
    if (!line.empty() && line.back() == '\r' && nl != npos) line.remove_suffix(1);
    if (!util::trim_unicode(line).empty()) {
      out += line;
      out += '\n';
    }
    if (nl == npos) break;
    pos = nl + 1;
  }
  out += "```\n\n";
}

// The content between the first ">" of `rest` and `close`; `after` is
// where the walk goes on. With no ">", the content starts at `skip`.
struct Span {
  std::string_view content;
  std::size_t after;
};

Span enclosed(std::string_view rest, std::string_view close, std::size_t skip) {
  std::size_t gt = rest.find('>');
  std::size_t start = gt == npos ? skip : gt + 1;
  std::size_t end = rest.find(close);
  std::size_t after = end == npos ? rest.size() : end + close.size();
  if (end == npos) end = rest.size();
  if (start > end) return {{}, after};
  return {rest.substr(start, end - start), after};
}

std::string inline_markdown(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::string_view rest = s.substr(i);
    auto wrapped = [&](std::string_view open, std::string_view close, std::string_view mark) -> bool {
      if (!begins(rest, open)) return false;
      std::size_t end = rest.find(close, open.size());
      if (end == npos) return false;
      out += mark;
      out += decode_entities(strip_tags(rest.substr(open.size(), end - open.size())));
      out += mark;
      i += end + close.size();
      return true;
    };
    if (wrapped("<b>", "</b>", "**") || wrapped("<strong>", "</strong>", "**") || wrapped("<i>", "</i>", "*") ||
        wrapped("<em>", "</em>", "*"))
      continue;
    if (begins(rest, "<code>")) {
      std::size_t end = rest.find("</code>");
      if (end != npos) {
        out += '`';
        out += decode_entities(rest.substr(6, end - 6));
        out += '`';
        i += end + 7;
        continue;
      }
    }
    i += markup_step(out, rest, ' ', false);
  }
  return out;
}

void ensure_block_gap(std::string& out) {
  if (out.empty() || out.ends_with("\n\n")) return;
  out += out.ends_with('\n') ? "\n" : "\n\n";
}

// A report text block in `s`: the text between the first "<pre>" and the
// next "</pre>", when both are there.
bool pre_block(std::string_view s, std::size_t& begin, std::size_t& end) {
  std::size_t p = s.find("<pre>");
  if (p == npos) return false;
  std::size_t q = s.find("</pre>", p + 5);
  if (q == npos) return false;
  begin = p;
  end = q;
  return true;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  std::string s = util::replace_all(text, "&amp;", "&");
  s = util::replace_all(s, "&lt;", "<");
  s = util::replace_all(s, "&gt;", ">");
  s = util::replace_all(s, "&quot;", "\"");
  s = util::replace_all(s, "&#39;", "'");
  s = util::replace_all(s, "&nbsp;", " ");
  s = util::replace_all(s, "&#x27;", "'");
  s = util::replace_all(s, "&apos;", "'");
  return s;
}

std::string strip_tags(std::string_view html) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    std::string_view rest = html.substr(i);
    if (rest[0] == '<') {
      if (std::size_t n = tag_length(rest)) {
        i += n;
        continue;
      }
      out += rest;
      break;
    }
    std::size_t lt = rest.find('<');
    std::size_t n = lt == npos ? rest.size() : lt;
    out += rest.substr(0, n);
    i += n;
  }
  return decode_entities(out);
}

std::pair<std::string, std::size_t> convert_table(std::string_view html) {
  std::string_view marker = begins(html, "<div") ? "</div>" : "</table>";
  std::size_t m = html.find(marker);
  std::size_t occupied = m == npos ? html.size() : m + marker.size();
  std::string_view region = html.substr(0, occupied);

  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::size_t pos = 0;
  for (;;) {
    std::size_t tr = region.find("<tr", pos);
    if (tr == npos) break;
    std::size_t tr_end = region.find("</tr>", tr);
    std::size_t row_end = tr_end == npos ? region.size() : tr_end;
    std::string_view row = region.substr(tr, row_end - tr);
    bool is_header = row.find("<th") != npos;
    std::string_view open = is_header ? "<th" : "<td";
    std::string_view close = is_header ? "</th>" : "</td>";
    std::vector<std::string> cells;
    for (std::size_t c = 0; c != npos;) {
      auto content = next_element(row, open, close, c);
      if (!content) break;
      std::string text = util::replace_all(trimmed(strip_tags(*content)), "|", "\\|");
      if (text.size() > 120) {
        std::size_t cut = 117;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "…";
      }
      cells.push_back(std::move(text));
    }
    if (!cells.empty()) {
      if (is_header) header = std::move(cells);
      else rows.push_back(std::move(cells));
    }
    pos = tr_end == npos ? region.size() : tr_end + 5;
  }
  if (header.empty()) {
    if (rows.empty()) return {std::string(), occupied};
    header = std::move(rows.front());
    rows.erase(rows.begin());
  }
  std::string out = "|";
  for (const auto& h : header) out += " " + h + " |";
  out += "\n|";
  for (std::size_t i = 0; i < header.size(); ++i) out += " --- |";
  out += "\n";
  for (const auto& r : rows) {
    out += "|";
    for (std::size_t i = 0; i < header.size(); ++i) out += " " + (i < r.size() ? r[i] : std::string()) + " |";
    out += "\n";
  }
  return {out, occupied};
}

namespace {

// Each step below converts the element at the start of `rest` and answers the
// bytes it used, or 0 when `rest` does not start with its element.

std::size_t comment_step(std::string_view rest) {
  if (!begins(rest, "<!--")) return 0;
  std::size_t e = rest.find("-->");
  return e == npos ? 0 : e + 3;
}

std::size_t heading_step(std::string& out, std::string_view rest) {
  for (int level = 1; level <= 6; ++level) {
    char open[3] = {'<', 'h', static_cast<char>('0' + level)};
    if (!begins(rest, std::string_view(open, 3))) continue;
    std::string close = "</h" + std::to_string(level) + ">";
    Span s = enclosed(rest, close, 1);
    out += std::string(level, '#');
    out += ' ';
    out += trimmed(strip_tags(s.content));
    out += "\n\n";
    return s.after;
  }
  return 0;
}

// A report text block: its "<pre>" text fenced, through the "</div>" after it.
std::size_t text_block_step(std::string& out, std::string_view rest) {
  std::size_t pb = 0, pe = 0;
  if (!pre_block(rest, pb, pe)) return 0;
  fenced(out, rest.substr(pb + 5, pe - pb - 5));
  std::size_t div_end = rest.find("</div>", pb);
  return div_end == npos ? rest.size() : div_end + 6;
}

std::size_t table_step(std::string& out, std::string_view rest) {
  auto [md, used] = convert_table(rest);
  out += md;
  out += "\n\n";
  return std::max<std::size_t>(used, 1);
}

std::size_t list_step(std::string& out, std::string_view rest) {
  if (!begins(rest, "<ul") && !begins(rest, "<ol")) return 0;
  bool numbered = begins(rest, "<ol");
  Span list = enclosed(rest, numbered ? "</ol>" : "</ul>", 1);
  ensure_block_gap(out);
  int number = 1;
  for (std::size_t c = 0; c != npos;) {
    auto item = next_element(list.content, "<li", "</li>", c);
    if (!item) break;
    std::string text = trimmed(decode_entities(strip_tags(*item)));
    if (!text.empty()) {
      if (numbered) out += std::to_string(number++) + ". ";
      else out += "- ";
      out += text;
      out += '\n';
    }
  }
  out += '\n';
  return list.after;
}

// A paragraph that a "</p>" closes: a report text block or table inside it,
// else its inline text.
std::size_t paragraph_step(std::string& out, std::string_view rest) {
  std::size_t end = rest.find("</p>");
  std::size_t gt = rest.find('>');
  std::string_view content = gt + 1 <= end ? rest.substr(gt + 1, end - gt - 1) : std::string_view();
  std::size_t pb = 0, pe = 0;
  if (content.find("report-text") != npos && pre_block(content, pb, pe)) {
    fenced(out, content.substr(pb + 5, pe - pb - 5));
  } else if (content.find("report-table") != npos || content.find("<table") != npos) {
    auto md = convert_table(content).first;
    if (!md.empty()) {
      out += md;
      out += "\n\n";
    }
  } else {
    std::string text = trimmed(inline_markdown(content));
    if (!text.empty()) {
      out += text;
      out += "\n\n";
    }
  }
  return end + 4;
}

}  // namespace

std::string html_to_markdown(std::string_view html) {
  std::string_view body = body_of(html);
  std::string out;
  out.reserve(body.size());
  // Whether a word occurs anywhere in the rest is read from its last
  // occurrence in the body, so pages with many blocks stay linear.
  const std::size_t last_text_block = body.rfind("report-text");
  const std::size_t last_table_block = body.rfind("report-table");
  const std::size_t last_p_close = body.rfind("</p>");
  auto in_rest = [](std::size_t last, std::size_t at) { return last != npos && last >= at; };
  std::size_t i = 0;
  while (i < body.size()) {
    std::string_view rest = body.substr(i);
    const bool div = begins(rest, "<div");
    std::size_t used = comment_step(rest);
    if (!used) used = heading_step(out, rest);
    if (!used && div && in_rest(last_text_block, i)) used = text_block_step(out, rest);
    if (!used && (begins(rest, "<table") || (div && in_rest(last_table_block, i)))) used = table_step(out, rest);
    if (!used) used = list_step(out, rest);
    if (!used && begins(rest, "<p") && in_rest(last_p_close, i)) used = paragraph_step(out, rest);
    // Line breaks, other tags, text.
    if (!used) used = markup_step(out, rest, '\n', true);
    i += used;
  }
  return out;
}

}  // namespace pdf
