// A compact byte encoding of a signature, made straight from the tokens: the
// grouping key of discovery, one string per group instead of a list of
// parts. Two signatures are equal exactly when their encodings are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/discovery/signature.hpp"
#include "regex_analysis/discovery/tokenizer.hpp"

namespace regex_analysis::discovery {

// Writes the encoding of `tokens_to_signature(tokens)` into `out` (cleared
// first, storage reused); true when the signature holds a literal part.
bool encode_signature(const std::vector<Token>& tokens, std::string& out);
Signature decode_signature(std::string_view code);

}  // namespace regex_analysis::discovery
