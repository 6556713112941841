/*
 * The value is trimmed and lowered into a copy, which is then tried as hexadecimal digits, as a
 * listed name and last as a function. The function check splits its body into arguments and tests
 * each one by itself. The helpers compare with lower-case text alone, so they depend on the
 * lowering done first. Numbers are checked for their form, not their range.
 */
#include "util/css_colour.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "util/text.hpp"

namespace util {

namespace {

// Entries must be in lower case, because the value is lowered before it is compared with them. The
// search is linear, so their order does not matter.
constexpr std::array<std::string_view, 150> kNamed{
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black",
    "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
    "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan",
    "darkgoldenrod", "darkgray", "darkgreen", "darkgrey", "darkkhaki", "darkmagenta",
    "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen",
    "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise", "darkviolet", "deeppink",
    "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick", "floralwhite", "forestgreen",
    "fuchsia", "gainsboro", "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow",
    "grey", "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender",
    "lavenderblush", "lawngreen", "lemonchiffon", "lightblue", "lightcoral", "lightcyan",
    "lightgoldenrodyellow", "lightgray", "lightgreen", "lightgrey", "lightpink", "lightsalmon",
    "lightseagreen", "lightskyblue", "lightslategray", "lightslategrey", "lightsteelblue",
    "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon", "mediumaquamarine",
    "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen", "mediumslateblue",
    "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue", "mintcream",
    "mistyrose", "moccasin", "navajowhite", "navy", "oldlace", "olive", "olivedrab", "orange",
    "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise", "palevioletred",
    "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple", "rebeccapurple",
    "red", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen", "seashell",
    "sienna", "silver", "skyblue", "slateblue", "slategray", "slategrey", "snow", "springgreen",
    "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "white",
    "whitesmoke", "yellow", "yellowgreen", "transparent", "currentcolor"};

// Capital digits need no case here, as the caller has already lowered the value.
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A number with an optional unit: [+-]digits[.digits][e[+-]digits] then
// %, deg, rad, grad or turn; or "none".
bool is_argument(std::string_view a) {
  // Works from left to right with one index: sign, digits, fraction, exponent, and whatever
  // remains must be a known unit. "-1.5e2deg" passes the sign, counts two digits, takes "e2" and
  // leaves "deg".
  if (a == "none") return true;
  std::size_t i = 0;
  if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so ".5" and "5." pass while "+" and "."
  // fail.
  std::size_t digits = 0;
  while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
  if (i < a.size() && a[i] == '.') {
    ++i;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  // An "e" counts as an exponent only before a digit or a sign. In "1em" it stays in the unit,
  // which is then refused.
  if (i + 1 < a.size() && a[i] == 'e' && ((a[i + 1] >= '0' && a[i + 1] <= '9') || a[i + 1] == '+' || a[i + 1] == '-')) {
    ++i;
    if (a[i] == '+' || a[i] == '-') ++i;
    std::size_t e = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++e;
    // A sign without digits after it, as in "1e+", is no exponent.
    if (e == 0) return false;
  }
  std::string_view unit = a.substr(i);
  return unit.empty() || unit == "%" || unit == "deg" || unit == "rad" || unit == "grad" ||
         unit == "turn";
}

bool is_function(std::string_view v) {
  std::size_t open = v.find('(');
  // The search comes first so that back() is not reached for an empty value, which has no "(".
  if (open == std::string_view::npos || v.back() != ')') return false;
  std::string_view name = v.substr(0, open);
  if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla" && name != "hwb") {
    return false;
  }
  // Finding "(" and a final ")" means the value has at least two characters from `open` on, so the
  // length cannot wrap below zero. For "rgb(1,2,3)" it is 10 - 3 - 2 = 5, the text "1,2,3".
  std::string_view body = v.substr(open + 1, v.size() - open - 2);
  // Arguments separated by commas, blanks or one "/" before the alpha.
  int count = 0;
  std::size_t i = 0;
  bool slash = false;
  while (i < body.size()) {
    char c = body[i];
    if (c == ' ' || c == '\t' || c == ',') { ++i; continue; }
    if (c == '/') {
      if (slash) return false;
      slash = true;
      ++i;
      continue;
    }
    // `c` is not a separator here, so the argument has at least one character and the outer loop
    // moves on.
    std::size_t j = i;
    while (j < body.size() && body[j] != ' ' && body[j] != '\t' && body[j] != ',' && body[j] != '/') ++j;
    // A nested call or any other text that is not a plain number fails here, since its characters
    // fit neither the number nor a unit.
    if (!is_argument(body.substr(i, j - i))) return false;
    ++count;
    i = j;
  }
  return count == 3 || count == 4;
}

}  // namespace

bool is_css_colour(std::string_view value) {
  std::string v(trim(value));
  // Lowers ASCII letters by hand, so the result does not depend on the locale.
  std::transform(v.begin(), v.end(), v.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (v.empty()) return false;
  if (v[0] == '#') {
    std::size_t n = v.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    return std::all_of(v.begin() + 1, v.end(), is_hex);
  }
  if (std::find(kNamed.begin(), kNamed.end(), v) != kNamed.end()) return true;
  return is_function(v);
}

}  // namespace util
