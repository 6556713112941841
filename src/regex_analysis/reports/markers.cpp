/*
 * Copies the tree's markers into a map by id, then fills in root markers' lines in two passes over
 * it, so a line that several markers share is read only once.
 */
#include "regex_analysis/reports/markers.hpp"

#include <set>

namespace regex_analysis::reports {

MarkersById markers_by_id(const model::RegexTree& tree) {
  MarkersById out;
  for (const auto& m : tree.markers) out.insert_or_assign(m.id, m);
  return out;
}

void enrich_root_marker_text(MarkersById& markers, file_model::source_reader::SourceReader* reader) {
  if (reader == nullptr) return;
  std::set<std::uint64_t> wanted;
  for (const auto& [id, m] : markers) {
    if (m.nodeId == "root") wanted.insert(m.lineIndex);
  }
  if (wanted.empty()) return;
  const std::uint64_t count = reader->line_count();
  std::map<std::uint64_t, std::string> lines;
  for (std::uint64_t n : wanted) {
    // The set is in ascending order, so once one number is past the end, all later ones are too.
    if (n >= count) break;
    auto read = reader->read_lines(n, n + 1);
    if (!read) break;  // what was read so far still serves
    if (!read->empty()) lines.emplace(n, std::move(read->front().text));
  }
  for (auto& [id, m] : markers) {
    if (m.nodeId != "root") continue;
    if (auto it = lines.find(m.lineIndex); it != lines.end()) m.lineText = it->second;
  }
}

}  // namespace regex_analysis::reports
