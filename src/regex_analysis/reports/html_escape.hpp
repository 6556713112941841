// HTML escaping of report values: the one in util, under the names the
// report code uses.
#pragma once

#include "util/html_escape.hpp"

namespace regex_analysis::reports {

using util::escape_html;
using util::escape_html_text;

}  // namespace regex_analysis::reports
