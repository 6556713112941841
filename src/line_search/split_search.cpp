/*
 * Opens a file, splits its lines into parts for the threads at hand and runs the caller's work on
 * them, keeping the errors so that the first in part order is the answer. `split_file` opens the
 * file and hands the descriptor to `split_open`; the resulting `SplitFile` goes to `run_split`,
 * where all parts read through that one descriptor.
 */
#include "line_search/split_search.hpp"

#include <fmt/format.h>

#include <optional>

#include "file_model/regular_file.hpp"

namespace line_search {

std::expected<util::UniqueFd, std::string> open_searched_file(const std::filesystem::path& path) {
  auto fd = file_model::regular_file::open_regular(path);
  if (!fd) return std::unexpected(fmt::format("Failed to open file: {}", file_model::regular_file::open_error(fd.error())));
  return std::move(*fd);
}

std::expected<SplitFile, std::string> split_file(const std::filesystem::path& path,
                                                 const file_model::line_index::LineIndex& index, std::uint64_t from,
                                                 std::uint64_t to, std::uint64_t align) {
  auto fd = open_searched_file(path);
  if (!fd) return std::unexpected(fd.error());
  return split_open(std::move(*fd), index, from, to, align);
}

SplitFile split_open(util::UniqueFd fd, const file_model::line_index::LineIndex& index, std::uint64_t from,
                     std::uint64_t to, std::uint64_t align) {
  SplitFile split;
  split.fd = std::move(fd);
  // Only the address is kept, so the index must outlive the split.
  split.index = &index;
  split.parts = file_model::split_parts::split_lines(index, from, to, file_model::split_parts::thread_count(), 0, align);
  return split;
}

std::expected<void, std::string> run_split(const SplitFile& split, const PartWork& work,
                                           const std::function<void(std::size_t)>& done) {
  const std::size_t n = split.parts.size();
  // One slot per part, so parts running at once never write to the same one.
  std::vector<std::optional<std::string>> errors(n);
  std::optional<std::string> first;
  file_model::split_parts::run_parts(
      n,
      [&](std::size_t i) {
        file_model::line_blocks::LineBlocks blocks(split.fd.get(), *split.index, split.parts[i].from,
                                                   split.parts[i].to);
        if (auto r = work(i, blocks); !r) errors[i] = r.error();
      },
      [&](std::size_t i) {
        // Parts after a failed one are passed over even if they succeeded: with parts 0 to 3 and
        // part 1 failing, `done` runs for part 0 alone.
        if (first) return;
        if (errors[i]) {
          first = errors[i];
          return;
        }
        done(i);
      });
  if (first) return std::unexpected(*first);
  return {};
}

}  // namespace line_search
