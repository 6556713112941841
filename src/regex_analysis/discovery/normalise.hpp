// Token normalisation of suggested searches: numbers become placeholders
// ("{INT}", "{FLOAT}", "{HEX}", "[{INT}]", "[{FLOAT}]") so that tokens that
// differ only in numeric values have the same shape.
#pragma once

#include <string>
#include <string_view>

namespace regex_analysis::discovery::suggest {

std::string normalise_token(std::string_view token);
// The last step: hexadecimal, decimal and integer runs replaced in turn.
std::string normalise_compound(std::string_view token);

}  // namespace regex_analysis::discovery::suggest
