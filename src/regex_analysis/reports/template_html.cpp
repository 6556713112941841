/*
 * Walks the editor's JSON tree and appends HTML to one output string. Block nodes go through
 * top_level_node_to_html, which hands lists, tables and column layouts to their own writers and
 * the content of the other blocks to the inline writers; these recurse until they reach text or
 * line breaks. Reading is tolerant throughout: a member that is missing or of the wrong type
 * counts as absent, so a malformed node yields less output and no exception from a type mismatch.
 * Text is escaped where a run is written, and tags and styles are limited or escaped before they
 * enter the markup.
 */
#include "regex_analysis/reports/template_html.hpp"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "regex_analysis/reports/css_colour.hpp"
#include "regex_analysis/reports/html_escape.hpp"
#include "util/text.hpp"
#include "util/unicode_space.hpp"

namespace regex_analysis::reports {

namespace {

using nlohmann::json;

const json kEmptyArray = json::array();

// The pointer leads into the given node and is valid only as long as that node lives unchanged.
const json* member(const json& node, const char* key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// The view borrows the string inside the node, or the caller's fallback text; nothing is copied. A
// number under the key counts as absent, which matters for "format", a string on blocks but a
// number on text runs.
std::string_view string_member(const json& node, const char* key, std::string_view absent = {}) {
  const json* v = member(node, key);
  return v != nullptr && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : absent;
}

// A non-negative integer member, or -1.
std::int64_t count_member(const json& node, const char* key) {
  const json* v = member(node, key);
  if (v == nullptr) return -1;
  // The unsigned test comes first because is_number_integer is also true for unsigned values;
  // values above INT64_MAX are clamped so that they do not turn negative in the cast.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(u);
  }
  // A negative integer is returned as it is, so callers compare against zero or one and do not
  // test for -1 alone.
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return -1;
}

const json& children(const json& node) {
  const json* v = member(node, "children");
  return v != nullptr && v->is_array() ? *v : kEmptyArray;
}

// Only the six heading elements; any other tag is a level-3 heading.
std::string_view heading_tag(const json& node) {
  std::string_view tag = string_member(node, "tag", "h3");
  // The tag is written into the markup without escaping, so nothing but the literal forms h1 to h6
  // may pass.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') return tag;
  return "h3";
}

bool is_colour_property(std::string_view prop) {
  return util::iequals_ascii(prop, "color") || util::iequals_ascii(prop, "background-color") ||
         util::iequals_ascii(prop, "background");
}

// The declarations of a text run's style, trimmed and without empty ones;
// a colour declaration whose value is no CSS colour is dropped.
std::vector<std::string_view> style_declarations(std::string_view style) {
  // The pieces are views into the style argument, so the text behind it must outlive the result.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // The bound includes the end so that the last piece is handled without a closing semicolon; i
  // then becomes size + 1 and the loop ends. "color:red; ;top:0" gives "color:red" and "top:0",
  // provided the colour check accepts red.
  while (i <= style.size()) {
    std::size_t j = style.find(';', i);
    if (j == std::string_view::npos) j = style.size();
    std::string_view piece = util::trim_unicode(style.substr(i, j - i));
    i = j + 1;
    if (piece.empty()) continue;
    // A piece without a colon is kept, since only colour declarations are checked.
    if (std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
      std::string_view prop = util::trim_unicode(piece.substr(0, colon));
      if (is_colour_property(prop) && !is_css_colour(piece.substr(colon + 1))) continue;
    }
    out.push_back(piece);
  }
  return out;
}

void text_to_html(const json& node, std::string& out) {
  std::string html = escape_html_text(string_member(node, "text"));
  std::int64_t format = count_member(node, "format");
  // The value is a set of bits, and the tag added last is the outermost. A format of 3 gives
  // <strong><em>text</em></strong>; an absent format is -1, which has every bit set and must not
  // get in here.
  if (format > 0) {
    if (format & 8) html = "<u>" + html + "</u>";
    if (format & 4) html = "<s>" + html + "</s>";
    if (format & 2) html = "<em>" + html + "</em>";
    if (format & 1) html = "<strong>" + html + "</strong>";
  }
  std::vector<std::string_view> decls = style_declarations(string_member(node, "style"));
  if (!decls.empty()) {
    std::string joined;
    for (std::string_view d : decls) {
      if (!joined.empty()) joined += "; ";
      joined += d;
    }
    // The joined declarations are escaped as a whole because they stand inside a quoted attribute;
    // html was already escaped above and must not be escaped again.
    html = fmt::format("<span style=\"{}\">{}</span>", escape_html(joined), html);
  }
  out += html;
}

void inline_children_to_html(const json& node, std::string& out) {
  for (const json& child : children(node)) inline_node_to_html(child, out);
}

void table_to_html(const json& node, std::string& out) {
  out += "<table><tbody>";
  for (const json& row : children(node)) {
    // Children of other types are skipped with all their content, so the table holds only proper
    // rows and cells.
    if (string_member(row, "type") != "tablerow") continue;
    out += "<tr>";
    for (const json& cell : children(row)) {
      if (string_member(cell, "type") != "tablecell") continue;
      std::int64_t header = count_member(cell, "headerState");
      // The lowest bit decides: 1 and 3 give a header cell, 0 and 2 a data cell. The sign test is
      // needed because an absent state is -1, whose lowest bit is also set.
      const char* tag = header >= 0 && (header & 1) ? "th" : "td";
      fmt::format_to(std::back_inserter(out), "<{}>", tag);
      for (const json& part : children(cell)) {
        // A paragraph is unwrapped, so its inline content stands directly in the cell without a
        // <p> or the paragraph's alignment and indent.
        if (string_member(part, "type") == "paragraph") {
          inline_children_to_html(part, out);
        } else {
          inline_node_to_html(part, out);
        }
      }
      fmt::format_to(std::back_inserter(out), "</{}>", tag);
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
}

// These are the types top_level_node_to_html writes, apart from "layout-columns". Under a layout,
// any other type is taken as a wrapper whose children are the blocks.
bool is_block_type(std::string_view type) {
  return type == "paragraph" || type == "heading" || type == "quote" || type == "list" ||
         type == "table";
}

void columns_to_html(const json& node, std::string& out) {
  out += "<div style=\"display:flex;gap:1em\">";
  for (const json& column : children(node)) {
    out += "<div style=\"flex:1\">";
    // The editor places blocks directly under a layout it imported from
    // HTML: such a block is a column of its own.
    if (is_block_type(string_member(column, "type"))) {
      top_level_node_to_html(column, out);
    } else {
      for (const json& block : children(column)) top_level_node_to_html(block, out);
    }
    out += "</div>";
  }
  out += "</div>";
}

}  // namespace

std::string block_style_attr(const json& node) {
  std::string decls;
  std::string_view align = string_member(node, "format");
  // Only these three words are copied into the style; any other value, or none, adds no alignment.
  if (align == "center" || align == "right" || align == "justify") {
    decls += fmt::format("text-align: {}; ", align);
  }
  std::int64_t indent = count_member(node, "indent");
  // Each indent step is 40 pixels, so an indent of 2 gives "padding-left: 80px".
  if (indent >= 1) decls += fmt::format("padding-left: {}px; ", indent * 40);
  decls += "white-space: pre-wrap";
  return fmt::format(" style=\"{}\"", decls);
}

// A node of any other type writes nothing, not even its children, in contrast to
// inline_node_to_html.
void top_level_node_to_html(const json& node, std::string& out) {
  std::string_view type = string_member(node, "type");
  if (type == "paragraph") {
    out += "<p" + block_style_attr(node) + ">";
    inline_children_to_html(node, out);
    out += "</p>";
  } else if (type == "heading") {
    std::string_view tag = heading_tag(node);
    fmt::format_to(std::back_inserter(out), "<{}{}>", tag, block_style_attr(node));
    inline_children_to_html(node, out);
    fmt::format_to(std::back_inserter(out), "</{}>", tag);
  } else if (type == "quote") {
    out += "<blockquote" + block_style_attr(node) + ">";
    inline_children_to_html(node, out);
    out += "</blockquote>";
  } else if (type == "list") {
    list_to_html(node, out);
  } else if (type == "table") {
    table_to_html(node, out);
  } else if (type == "layout-columns") {
    columns_to_html(node, out);
  }
}

void list_to_html(const json& node, std::string& out) {
  const char* tag = string_member(node, "listType") == "number" ? "ol" : "ul";
  fmt::format_to(std::back_inserter(out), "<{}>", tag);
  for (const json& item : children(node)) {
    if (string_member(item, "type") != "listitem") continue;
    out += "<li>";
    for (const json& child : children(item)) {
      // A nested list is written inside the current item, between its <li> and </li>, and
      // recursion carries any depth.
      if (string_member(child, "type") == "list") {
        list_to_html(child, out);
      } else {
        inline_node_to_html(child, out);
      }
    }
    out += "</li>";
  }
  fmt::format_to(std::back_inserter(out), "</{}>", tag);
}

void inline_node_to_html(const json& node, std::string& out) {
  std::string_view type = string_member(node, "type");
  if (type == "linebreak") {
    out += "<br>";
  } else if (type == "text") {
    text_to_html(node, out);
  } else {
    // An unknown inline type adds no markup of its own but keeps the text within it; one without
    // children writes nothing.
    inline_children_to_html(node, out);
  }
}

std::string template_doc_to_html(std::string_view doc) {
  std::string_view trimmed = util::trim_unicode(doc);
  // The trimmed view serves only to recognise and parse JSON; an HTML template is returned with
  // its outer white space intact.
  if (trimmed.empty() || trimmed.front() != '{') return std::string(doc);
  // With exceptions turned off, a syntax error gives a discarded value, tested on the next line.
  json parsed = json::parse(trimmed, nullptr, false);
  if (parsed.is_discarded()) return {};
  const json* root = member(parsed, "root");
  const json* blocks = root != nullptr ? member(*root, "children") : nullptr;
  if (blocks == nullptr || !blocks->is_array()) return {};
  std::string out;
  for (const json& block : *blocks) top_level_node_to_html(block, out);
  return out;
}

}  // namespace regex_analysis::reports
