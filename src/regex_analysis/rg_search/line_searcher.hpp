// The ripGrep types' searcher of a whole file read front to back from a byte
// source, in large blocks cut at line ends and searched by the block
// scanner of the line searchers.
#pragma once

#include <expected>
#include <string>

#include "line_search/block_scanner.hpp"
#include "regex_analysis/rg_search/byte_source.hpp"
#include "regex_analysis/rg_search/line_matcher.hpp"

namespace regex_analysis::rg_search {

using line_search::BlockScanner;
using line_search::count_newlines;
using line_search::kSearchBlockBytes;
using line_search::MatchSink;

// Searches the whole source; the error is a read or matcher failure text.
std::expected<void, std::string> search_lines(ByteSource& source, LineMatcher& matcher, MatchSink& sink);

}  // namespace regex_analysis::rg_search
