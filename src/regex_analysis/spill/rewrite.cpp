/*
 * Replaces a result set's files by writing the new pair completely before anything old is touched.
 * Both ways of supplying rows end in `take_written`, which either switches the handle and then
 * gives up the old pair, or clears away the new one. The handle is thus the single point of
 * change.
 */
#include "regex_analysis/spill/rewrite.hpp"

#include <system_error>

#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace regex_analysis::spill {

namespace {

// Points `handle` at a written pair and drops the old one; a failed write
// leaves the handle and removes what it left of the new pair.
std::expected<std::map<std::string, std::string>, std::string> take_written(
    std::expected<WrittenResults, std::string> written, const std::filesystem::path& rows_file,
    const std::filesystem::path& index_file, model::DiskResults& handle, const DropOldPair& drop_old) {
  if (!written) {
    remove_spill_pair(model::DiskResults{rows_file, index_file, std::nullopt, 0});
    return std::unexpected(written.error());
  }
  // The old names are copied first, since the assignment overwrites them and `drop_old` still
  // needs them afterwards.
  const model::DiskResults old = handle;
  handle = std::move(written->handle);
  drop_old(old);
  return std::move(written->capture_max);
}

}  // namespace

void remove_spill_pair(const model::DiskResults& handle) {
  // The `error_code` overloads report instead of throwing, so a rows file that is missing or
  // cannot be removed does not keep the index from being tried.
  std::error_code ec;
  std::filesystem::remove(handle.rows_file, ec);
  std::filesystem::remove(handle.index_file, ec);
}

std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle, LaunchLocks& locks) {
  return rewrite_results(rows, handle, locks, remove_spill_pair);
}

std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle, LaunchLocks& locks,
    const DropOldPair& drop_old) {
  const auto [rows_file, index_file] = fresh_pair_for(handle.rows_file);
  return take_written(write_results(rows, rows_file, index_file, locks), rows_file, index_file, handle, drop_old);
}

std::expected<std::map<std::string, std::string>, std::string> rewrite_results_with(
    const FillPair& fill, model::DiskResults& handle, LaunchLocks& locks, const DropOldPair& drop_old) {
  const auto [rows_file, index_file] = fresh_pair_for(handle.rows_file);
  // The writer lives only inside this lambda: an unfinished one has stopped its thread and removed
  // its temporaries before `take_written` deletes the pair's final names.
  auto written = [&]() -> std::expected<WrittenResults, std::string> {
    auto writer = SpillWriter::create(rows_file, index_file, locks);
    if (!writer) return std::unexpected(writer.error());
    if (auto filled = fill(*writer); !filled) return std::unexpected(filled.error());
    return writer->finish();
  }();
  return take_written(std::move(written), rows_file, index_file, handle, drop_old);
}

}  // namespace regex_analysis::spill
