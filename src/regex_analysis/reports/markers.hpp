// The markers a report cites, by id, as copies taken from the tree before
// the tokens are expanded, with the lines of markers on the log file itself
// read through the source's line index.
#pragma once

#include <map>
#include <string>

#include "file_model/source_reader.hpp"
#include "regex_analysis/model/marker_entry.hpp"
#include "regex_analysis/model/regex_tree.hpp"

namespace regex_analysis::reports {

using MarkersById = std::map<std::string, model::MarkerEntry, std::less<>>;

// Every marker of the tree by id, in list order: a later marker with an id
// already seen replaces the earlier one.
MarkersById markers_by_id(const model::RegexTree& tree);

// Fills the line text of every marker on the root node from the log's own
// lines, each read by its number through `reader` (the source's line
// index); markers on lines the source does not have keep what they had.
// Without a reader nothing changes.
void enrich_root_marker_text(MarkersById& markers, file_model::source_reader::SourceReader* reader);

}  // namespace regex_analysis::reports
