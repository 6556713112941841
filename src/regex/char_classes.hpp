// The character classes of the pattern dialect, defined once: \w (also the
// word set of \b), \d, \s and the POSIX classes, written for the inner
// engines as explicit class bodies so that both read them alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace regex::char_classes {

enum class Class { word, digit, space, alpha, alnum, upper, lower, blank, cntrl, xdigit, punct, graph, print, ascii };

bool contains(Class c, char32_t cp);

// The class as the body of a bracket class (without the brackets): by
// Unicode property, or with `negated` the ranges of every other scalar
// value. `contains` answers the same as the positive body.
const std::string& body(Class c, bool negated);

// The class of a POSIX name ("alpha", "digit", …).
std::optional<Class> posix(std::string_view name);

}  // namespace regex::char_classes
