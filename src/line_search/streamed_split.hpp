// One indexed log file searched on all cores with bounded memory: its lines
// cut into small pieces that workers on the CPU pool (and the caller, for
// the piece it needs next when none has begun it) take in file order, each
// piece's answer handed to the caller's thread in file order as soon as it
// and every piece before it are done. A worker waits while too many
// finished pieces are still waiting to be handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_model/line_blocks.hpp"
#include "file_model/line_index.hpp"
#include "file_model/split_parts.hpp"
#include "util/unique_fd.hpp"

namespace line_search {

// Bytes of one piece unless a single line is longer (tests split finer
// through the part size of split_parts, which caps this).
inline constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
// Lines of one piece at most: bounds the rows a waiting piece can hold
// however short its lines.
inline constexpr std::uint64_t kPieceLines = 2048;

// Opens a log file to be searched by positioned reads (a regular file
// only); the error is "Failed to open file: {}".
std::expected<util::UniqueFd, std::string> open_searched_file(const std::filesystem::path& path);

struct StreamPlan {
  util::UniqueFd fd;
  const file_model::line_index::LineIndex* index = nullptr;
  std::vector<file_model::split_parts::LineRange> pieces;
  std::size_t workers = 1;
};

// Lines [from, to) cut into pieces of at most kPieceBytes (capped by
// split_parts::min_part_bytes()) and at most kPieceLines lines, never across
// a multiple of `chunk` (0: none) counted from line 0, for up to
// split_parts' thread_count() workers; the error is "Failed to open file: {}".
std::expected<StreamPlan, std::string> plan_pieces(const std::filesystem::path& path,
                                                   const file_model::line_index::LineIndex& index, std::uint64_t from,
                                                   std::uint64_t to, std::uint64_t chunk);
// The same for a file already open (read by positioned reads only).
StreamPlan plan_open(util::UniqueFd fd, const file_model::line_index::LineIndex& index, std::uint64_t from,
                     std::uint64_t to, std::uint64_t chunk);

// work(worker, piece, blocks) searches one piece (blocks read exactly its
// lines); a worker's pieces come one after another, so state kept per
// worker needs no lock.
using PieceWork = std::function<std::expected<void, std::string>(std::size_t worker, std::size_t piece,
                                                                  file_model::line_blocks::LineBlocks&)>;
// take(piece) on the caller's thread, in piece order; false stops the
// search (no piece after it is handed on, pieces not yet begun never are).
using PieceTake = std::function<bool(std::size_t piece)>;

// At most `ahead` pieces past the last one taken are begun. The answer is
// the error of the first failed piece before any stop, or nothing; an
// exception of a worker is thrown again here once every worker has ended.
std::expected<void, std::string> run_streamed(const StreamPlan& plan, std::size_t ahead, const PieceWork& work,
                                              const PieceTake& take);

// How many pieces may be ahead of the caller for the plan's workers.
inline std::size_t default_ahead(const StreamPlan& plan) { return plan.workers * 2 + 2; }
// The same for pieces whose answers are small (a few bytes per match, no
// texts): more of them may wait, so that a worker the system holds back
// stalls the others less.
inline std::size_t small_answers_ahead(const StreamPlan& plan) { return plan.workers * 8 + 2; }

}  // namespace line_search
