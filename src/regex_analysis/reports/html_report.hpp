// The HTML road of report tokens: the common tokens with escaped values,
// then every result token as a table or a text block of the node's rows,
// then every marker token as a marker block. Chart tokens stay in place for
// the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/regex_tree.hpp"
#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/reports/markers.hpp"
#include "regex_analysis/reports/token_attrs.hpp"
#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

// The template HTML with its tokens expanded into the report body.
std::string replace_report_tokens(std::string_view text, const model::RegexTree& tree,
                                  const MarkersById& markers, const ReportTokenContext& ctx);

// One row's text with its decorations as styled spans (escaped; colours
// only when they are CSS colours).
std::string render_decorated_line_html(const model::ResultLine& row);

// The node ids of the chart tokens in the text, in order, repeats kept:
// tokens whose first attribute, after at least one blank, is a non-empty
// nodeId (the form the interface replaces with its chart pictures).
std::vector<std::string> extract_graph_node_ids(std::string_view html);

// The style of a result block from the token's html_fontsize and html_font
// attributes ("font-size:{}pt;font-family:{}"); empty without either.
std::string results_block_style(const TokenAttrs& attrs);

}  // namespace regex_analysis::reports
