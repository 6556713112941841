// Expansion of the common report tokens: "{{report:logFilename}}",
// sessionFilename, date, time, username, the globalVar token and the short
// "{{var:NAME}}" form, with values HTML-escaped on the HTML road only.
#pragma once

#include <string>
#include <string_view>

#include "regex_analysis/reports/token_context.hpp"

namespace regex_analysis::reports {

// The text with the common tokens expanded in seven steps (five fixed
// tokens, then globalVar, then var), each over the output of the one
// before. A variable that does not exist gives an empty text; a malformed
// token stays as written. Only inserted values are escaped. A text that
// would pass the expansion bound throws ReportTooLarge.
std::string replace_common_tokens(std::string_view text, const ReportTokenContext& ctx,
                                  bool escape);

}  // namespace regex_analysis::reports
