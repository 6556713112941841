// The plain-text road of reports: the template's own HTML reduced to lines
// of text before any token is expanded, so that values from result rows,
// markers and variables reach the text as they are ("<" included), and the
// tidying of the lines afterwards.
#pragma once

#include <string>
#include <string_view>

namespace regex_analysis::reports {

// Removes every tag: everything from a "<" to the next ">" (an unclosed "<"
// removes the rest); a lone ">" is dropped. Character references stay.
std::string strip_html_to_text(std::string_view text);

// The template HTML as plain text, tokens still in it: line-ending tags
// (<br>, </p>, </div>, </li>, </tr>, </h1>-</h6>, also in upper case)
// become "\n", "</td><td>" becomes " | ", and the remaining tags go.
std::string template_html_to_plain(std::string_view html);

// The expanded text as lines: "\r\n" read as "\n", white space at every
// line end removed, no line feed at the end, and "\n\n\n" made "\n\n" in
// one pass.
std::string tidy_plain_lines(std::string_view text);

}  // namespace regex_analysis::reports
