/*
 * Joins the lines from get_lines with the actions stored in line_meta_; a line without an entry
 * keeps its text and gets no decorations.
 */
#include "file_model/buffer_trait.hpp"

namespace file_model::buffer_trait {

std::expected<std::vector<LineWithMeta>, std::string> TextBuffer::get_lines_with_meta(std::uint64_t start,
                                                                                     std::uint64_t end) {
  auto lines = get_lines(start, end);
  if (!lines) return std::unexpected(lines.error());
  std::vector<LineWithMeta> out;
  out.reserve(lines->size());
  for (auto& l : *lines) {
    auto it = line_meta_.find(l.line_number);
    if (it == line_meta_.end()) {
      out.push_back({l.line_number, std::move(l.text), {}});
      continue;
    }
    // The rewritten text must travel with its decorations, whose byte offsets count in it and not
    // in the original line.
    auto [text, decorations] = file_model::line_meta::apply_meta_actions(l.text, it->second);
    out.push_back({l.line_number, std::move(text), std::move(decorations)});
  }
  return out;
}

}  // namespace file_model::buffer_trait
