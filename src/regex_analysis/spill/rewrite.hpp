// Replacing a spilled result set without a window of mismatched files: the
// new rows go to a fresh pair of names, the handle is switched to them and
// only then is the old pair deleted.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace regex_analysis::spill {

// Writes `rows` next to the files of `handle` under new names (holding the
// launch's lock there through `locks`) and, on
// success, points `handle` at them and deletes the files it named before;
// answers the capture maxima of the rows. On failure `handle` and its files
// are left as they were. A reader holding a copy of the old handle gets an
// open error afterwards, never rows of the new set read through the old index.
std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle, LaunchLocks& locks);

// The same, with the deletion of the old pair left to `drop_old` (called once
// the handle names the new pair), for callers that defer it while a reader
// still holds the old names.
using DropOldPair = std::function<void(const model::DiskResults&)>;
std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle, LaunchLocks& locks,
    const DropOldPair& drop_old);

// The same, with the new pair's rows handed to the writer by `fill`; its
// error ends the rewrite as a failed write does.
using FillPair = std::function<std::expected<void, std::string>(SpillWriter&)>;
std::expected<std::map<std::string, std::string>, std::string> rewrite_results_with(
    const FillPair& fill, model::DiskResults& handle, LaunchLocks& locks, const DropOldPair& drop_old);

// Deletes the two files of a handle, ignoring failures.
void remove_spill_pair(const model::DiskResults& handle);

}  // namespace regex_analysis::spill
