// One indexed log file searched on all cores: the file opened once (a
// regular file only), its lines split into parts, each part read in line
// blocks and searched on its own thread, the parts' answers taken in file
// order on the caller's thread.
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

// Opens a log file to be searched by positioned reads (a regular file
// only); the error is "Failed to open file: {}".
std::expected<util::UniqueFd, std::string> open_searched_file(const std::filesystem::path& path);

struct SplitFile {
  util::UniqueFd fd;
  const file_model::line_index::LineIndex* index = nullptr;
  std::vector<file_model::split_parts::LineRange> parts;
};

// Lines [from, to) of the file split for the threads at hand (`align`: see
// split_lines); the error is "Failed to open file: {}".
std::expected<SplitFile, std::string> split_file(const std::filesystem::path& path,
                                                 const file_model::line_index::LineIndex& index, std::uint64_t from,
                                                 std::uint64_t to, std::uint64_t align = 1);

// The same for a file already open (read by positioned reads only).
SplitFile split_open(util::UniqueFd fd, const file_model::line_index::LineIndex& index, std::uint64_t from,
                     std::uint64_t to, std::uint64_t align = 1);

using PartWork = std::function<std::expected<void, std::string>(std::size_t part, file_model::line_blocks::LineBlocks&)>;

// Runs work for every part at once; done(part) on the caller's thread in
// part order for each part that succeeded, up to the first that failed,
// whose error is the answer.
std::expected<void, std::string> run_split(const SplitFile& split, const PartWork& work,
                                           const std::function<void(std::size_t)>& done);

}  // namespace line_search
