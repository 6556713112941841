// The regular expression of a signature: escaped literals, "\s+" for
// whitespace, and one named group per variable, its name chosen from the
// literal before it and numbered on repeats.
#pragma once

#include <string>

#include "regex_analysis/discovery/signature.hpp"

namespace regex_analysis::discovery {

// "^" then the parts, then "$" unless `open_ended`.
std::string sig_to_regex_inner(const Signature& sig, bool open_ended);

}  // namespace regex_analysis::discovery
