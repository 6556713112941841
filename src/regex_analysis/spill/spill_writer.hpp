// Writes a node's rows as a spill pair: the JSON-lines rows file (one
// compact record per line) and its index of 8-byte little-endian offsets,
// through ".tv-tmp" temporaries that are synced and renamed into place. The
// rows can be handed over one at a time while the node makes them; pages of
// them are turned into text on a few threads and written in order by a
// thread of the writer's own, so the caller only hands rows over.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "regex_analysis/model/result_line.hpp"
#include "regex_analysis/model/disk_results.hpp"
#include "regex_analysis/model/node_rows.hpp"
#include "regex_analysis/spill/capture_maxima.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/rows_tap.hpp"

namespace regex_analysis::spill {

struct WrittenResults {
  model::DiskResults handle;
  // Capture key -> the longest text (in characters) it had.
  std::map<std::string, std::string> capture_max;
  // What the writer's observer made of the rows (null without one).
  std::shared_ptr<const void> tapped;
};

// A spill pair being written. Until `finish` succeeds the pair's own files
// are untouched; a writer dropped before that removes its temporaries.
class SpillWriter {
 public:
  // The launch holds its lock in the pair's folder through `locks` from
  // before the first file on. `tap`, when given, is shown every row; a
  // failed spill drops what it made.
  static std::expected<SpillWriter, std::string> create(const std::filesystem::path& rows_file,
                                                        const std::filesystem::path& index_file,
                                                        LaunchLocks& locks, std::unique_ptr<RowsTap> tap = nullptr);
  SpillWriter(SpillWriter&&) noexcept;
  SpillWriter& operator=(SpillWriter&&) noexcept;
  ~SpillWriter();

  // After a failure the writer takes nothing more; `recover` gives back
  // what it was handed. A failure of the writing threads is answered by the
  // next call after it, which does not take its row.
  std::expected<void, std::string> append(const model::ResultLine& row);
  // The same, moving from `row` only when it is taken.
  std::expected<void, std::string> append(model::ResultLine&& row);
  // Every row of a store, after those taken before, read back from it on
  // the writing threads; moves from `rows` only when they are taken.
  std::expected<void, std::string> append_stored(model::NodeRows&& rows);
  // Records already made into text, each ending with its line feed, of
  // `sizes` bytes each (line feed included): written as they are, in order
  // after what was taken before, adding nothing to the capture maxima; the
  // observer is told that their rows are unknown to it.
  std::expected<void, std::string> append_records(std::string&& records, std::vector<std::uint64_t>&& sizes);
  std::uint64_t rows() const;
  std::expected<WrittenResults, std::string> finish();
  // Every row taken so far, read back from the temporary file and from the
  // pages not yet written.
  std::expected<std::vector<model::ResultLine>, std::string> recover();

 private:
  struct State;
  explicit SpillWriter(std::unique_ptr<State> s);
  // Rows that stay where they are until `finish` has answered.
  std::expected<void, std::string> append_borrowed(std::span<const model::ResultLine> rows);
  friend std::expected<WrittenResults, std::string> write_results(const std::vector<model::ResultLine>& rows,
                                                                  const std::filesystem::path& rows_file,
                                                                  const std::filesystem::path& index_file,
                                                                  LaunchLocks& locks);
  std::unique_ptr<State> s_;
};

std::expected<WrittenResults, std::string> write_results(
    const std::vector<model::ResultLine>& rows, const std::filesystem::path& rows_file,
    const std::filesystem::path& index_file, LaunchLocks& locks);

}  // namespace regex_analysis::spill
