// The display text and captures of a spilled record read in place from its
// text, without parsing the whole record: for the readers of a pair whose
// records are known to read without fault, which want a cell or two of
// every record.
#pragma once

#include <string_view>
#include <vector>

namespace regex_analysis::spill {

struct RecordStrings {
  std::string_view display_text;
  std::vector<std::string_view> captures;  // by group number
};

// Fills `out` with views into `text`, a record the record reader takes, and
// answers true; false (parse the record instead) for a record with an escape
// or scoped captures, or one laid out beyond what this reader follows.
bool read_record_strings(std::string_view text, RecordStrings& out);

}  // namespace regex_analysis::spill
