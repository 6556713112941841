// The report template document to HTML: the template editor's document
// (editor-state JSON) becomes the HTML body of a report page; any other
// text is an HTML template and is used unchanged. Report tokens are copied
// as text, for the token expansion to find afterwards.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace regex_analysis::reports {

// The whole conversion; a document that begins with "{" but is no valid
// editor state gives the empty text.
std::string template_doc_to_html(std::string_view doc);

// One block node (paragraph, heading, quote, list, table, layout columns).
void top_level_node_to_html(const nlohmann::json& node, std::string& out);
// One "list" node with its items and nested lists.
void list_to_html(const nlohmann::json& node, std::string& out);
// One inline node (text, line break, or a container of inline nodes).
void inline_node_to_html(const nlohmann::json& node, std::string& out);
// The style attribute of a paragraph, heading or quote, with its leading
// blank: alignment, indent and "white-space: pre-wrap".
std::string block_style_attr(const nlohmann::json& node);

}  // namespace regex_analysis::reports
