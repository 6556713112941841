#include "regex_analysis/spill/rewrite.hpp"

#include <system_error>

#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_writer.hpp"

namespace regex_analysis::disk_results {

void remove_spill_pair(const model::DiskResults& handle) {
  std::error_code ec;
  std::filesystem::remove(handle.rows_file, ec);
  std::filesystem::remove(handle.index_file, ec);
}

std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle) {
  return rewrite_results(rows, handle, remove_spill_pair);
}

std::expected<std::map<std::string, std::string>, std::string> rewrite_results(
    const std::vector<model::ResultLine>& rows, model::DiskResults& handle,
    const DropOldPair& drop_old) {
  const auto [rows_file, index_file] = fresh_pair_for(handle.rows_file);
  auto written = write_results(rows, rows_file, index_file);
  if (!written) {
    remove_spill_pair(model::DiskResults{rows_file, index_file, std::nullopt, 0});
    return std::unexpected(written.error());
  }
  const model::DiskResults old = handle;
  handle = std::move(written->handle);
  drop_old(old);
  return std::move(written->capture_max);
}

}  // namespace regex_analysis::disk_results
