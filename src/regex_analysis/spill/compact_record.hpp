// A spilled record read in place when it is laid out exactly as the record
// writer lays it out: its texts and captures as views into the record (or,
// for strings with escapes, into a buffer the record keeps), with no parse
// and no allocation once the buffers have grown, for the readers that take
// every record of a pair, sound or not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace regex_analysis::spill {

struct CompactRecord {
  std::string_view original_text, display_text;
  std::vector<std::string_view> captures;  // by group number
  bool decorated = false;                  // it has decorations
  bool styled = false;                     // it has capture cell styles
  // The strings that held escapes; the views above may point into it, so
  // a record is read into and used where it is, never copied or moved.
  std::string decoded;
};

// True, with `out` filled from `text` (a record's text, valid UTF-8), when
// `text` is exactly what `model::write_result_line` writes for a row with
// no scoped captures: the record reader takes every such text without
// fault and reads the same texts from it. False for any other text, which
// the caller parses the usual way (and which answers its fault there).
bool read_compact_record(std::string_view text, CompactRecord& out);

}  // namespace regex_analysis::spill
