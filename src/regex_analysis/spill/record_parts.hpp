// Reading every record of a spill pair on all cores: the rows file cut into
// parts at the record starts its index gives, each part read in blocks and
// parsed by a thread of its own, the layout checked against the index. A
// pair once read without fault lets later reads pass over records unparsed.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/result_line.hpp"

namespace regex_analysis::spill {

// Storage positions [from, to) read by one thread.
struct RecordPart {
  std::uint64_t from = 0, to = 0;
};

// [0, rows) cut into at most one part per part thread, each of at least
// `min_rows` rows (but for the only one); always at least one part.
std::vector<RecordPart> record_parts(std::uint64_t rows, std::uint64_t min_rows = 16384);

// Gets the part's number, the record's storage position, its line as it is
// in the file (without the line feed), its text as parsed and the record.
using PartRecordVisitor =
    std::function<void(std::size_t part, std::uint64_t position, std::string_view line, model::ResultLine&& row)>;

// Calls `visit` for every record of the pair, each part's records in file
// order on that part's thread. True when the rows file holds exactly the
// index's `total_rows` records, one per line from its first byte on; false
// when it does not (a missing or short index, blank or extra lines, a file
// that ends early), and the caller reads the file the sequential way. A
// record that is not UTF-8 or not a record answers the error `load_fully`
// gives for it, as does a rows file that cannot be opened; what was
// visited is then to be disregarded.
std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit);

// Gets the part's number, a record's storage position and its text (its
// line, trimmed); true passes over the record (it took what it wanted of
// the text, or wants nothing of the record): it is neither parsed nor
// visited.
using RecordSkip = std::function<bool(std::size_t part, std::uint64_t position, std::string_view text)>;

// The same, passing over the records `skip` answers true for, but only
// when every record of the pair was parsed without fault while its rows
// file was as it is now (by a read of all of them, here or before, or as
// `note_records_sound` tells); otherwise every record is parsed as above,
// so that a broken one answers its error all the same.
std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit, const RecordSkip& skip);

// Which pairs `skip` is offered records of: only those found sound (above),
// or every pair, the records of one not found sound checked as UTF-8 first;
// then `skip` must answer true only for records that the record reader
// takes without fault, so that a broken one is parsed and answers its error.
enum class SkipOn { sound_pairs, every_pair };

std::expected<bool, std::string> for_each_record_in_parts(const model::DiskResults& spill,
                                                          const std::vector<RecordPart>& parts,
                                                          const PartRecordVisitor& visit, const RecordSkip& skip,
                                                          SkipOn on);

// Notes that every record of the pair as its rows file is now reads without
// fault (a pair just written from records that did). Held with the handle:
// a copy of it starts without the note.
void note_records_sound(const model::DiskResults& spill);

// Whether the pair is noted so and its rows file is unchanged since.
bool records_sound(const model::DiskResults& spill);

}  // namespace regex_analysis::spill
