// Report HTML turned into Markdown by a forward walk over the body: a fixed
// set of tags (headings, paragraphs with bold, italic and code, lists,
// tables, report text blocks, line breaks) becomes Markdown, every other tag
// is dropped and its text kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pdf {

std::string html_to_markdown(std::string_view html);
// The text of a fragment: every tag removed, then the entities decoded.
std::string strip_tags(std::string_view html);
// The Markdown table of a fragment that begins with a table (or a div
// around one), and the number of bytes the table occupies.
std::pair<std::string, std::size_t> convert_table(std::string_view html);
// The eight entities the report pages use, replaced one after another.
std::string decode_entities(std::string_view text);

}  // namespace pdf
