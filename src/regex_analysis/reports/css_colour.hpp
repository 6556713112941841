// The CSS colour check of report HTML: the one in util, under the name the
// report code uses.
#pragma once

#include "util/css_colour.hpp"

namespace regex_analysis::reports {

using util::is_css_colour;

}  // namespace regex_analysis::reports
