// Reading a request's query string the way the token check does: pieces
// split at "&", key and value at the first "=", each percent-decoded with
// "+" as a blank, invalid UTF-8 replaced.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcp::server {

// The (key, value) pairs in query order, duplicates kept, empty pieces skipped.
std::vector<std::pair<std::string, std::string>> url_form_decoded(std::string_view query);

// One key or value: "%XX" with two hexadecimal digits becomes that byte, a
// "%" without them stays, "+" becomes a blank.
std::string percent_decode(std::string_view component);

}  // namespace mcp::server
