// The one reader of report token attributes (NAME="VALUE"), used by every
// output road so that a token reads the same in HTML, plain text and PDF.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace regex_analysis::reports {

using TokenAttrs = std::map<std::string, std::string, std::less<>>;

// Every NAME="VALUE in the text, leftmost first and without overlap: NAME is
// one or more word characters (Unicode letters, digits, "_"), VALUE runs up
// to the next double quote or the end. A name given again keeps the later
// value; anything between attributes is ignored.
TokenAttrs parse_pragma_attrs(std::string_view text);

// True when the character starting at s[i] is a word character.
bool word_char_at(std::string_view s, std::size_t i, std::size_t& len);

}  // namespace regex_analysis::reports
