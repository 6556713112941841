// Finding the report tokens that carry attributes (searchResults, marker,
// graph) in a template: one scanner and one attribute reader for every road,
// so a token with extra attributes reads alike in HTML, plain text and PDF.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/reports/token_attrs.hpp"

namespace regex_analysis::reports {

enum class PragmaKind { SearchResults, Marker, Graph };

// One token "{{report:NAME ATTRS}}": NAME is one of the three kinds and is
// not followed by a word character; ATTRS holds no "}".
struct PragmaToken {
  PragmaKind kind;
  std::size_t begin;  // offset of the opening "{{"
  std::size_t end;    // offset just after the closing "}}"
  std::string attr_text;
  TokenAttrs attrs;

  // The attribute naming what the token shows: nodeId for results and
  // charts, markerId for markers; nullptr when absent or empty.
  const std::string* target() const;
  // The attribute `name`, or nullptr.
  const std::string* attr(std::string_view name) const;
};

// Every attribute token in the text, left to right without overlap.
std::vector<PragmaToken> find_pragma_tokens(std::string_view text);

// The text with each attribute token replaced by what `expand` answers for
// it; a token for which it answers nothing stays as written. The text
// between tokens is copied unchanged. A text that would pass the expansion
// bound throws ReportTooLarge.
std::string replace_pragma_tokens(
    std::string_view text,
    const std::function<std::optional<std::string>(const PragmaToken&)>& expand);

}  // namespace regex_analysis::reports
