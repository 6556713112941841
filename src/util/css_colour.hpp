// A CSS colour value check, so that colours taken from a template or a row
// style are placed into HTML only when they are colours.
#pragma once

#include <string_view>

namespace util {

// True for a CSS colour: a named colour, "transparent", "currentcolor",
// "#" with 3, 4, 6 or 8 hexadecimal digits, or rgb(), rgba(), hsl(),
// hsla() or hwb() with numeric arguments. Blanks around the value and ASCII
// case do not matter.
bool is_css_colour(std::string_view value);

}  // namespace util
