/*
 * Serves line ranges by two routes: an indexed file on disk is read through line blocks over the
 * stream's own descriptor, other buffers through read_lines_direct. The constructor picks the
 * route once; the first non-empty file read opens the descriptor and makes the blocks, which later
 * reads restart on their own range.
 */
#include "regex_analysis/engine/log_line_stream.hpp"

#include "line_search/streamed_split.hpp"

namespace regex_analysis::engine {

LogLineStream::LogLineStream(TextBuffer& buffer)
    : buffer_(buffer), index_(buffer.file_line_index()), line_count_(buffer.metadata().line_count) {
  if (index_) path_ = buffer.file_on_disk();
  // From here on index_ alone selects the file route, so it is dropped when there is no path for
  // read_file to open.
  if (!path_) index_ = nullptr;
}

std::expected<void, std::string> LogLineStream::read(std::uint64_t start, std::uint64_t end, Lines& out) {
  end = std::min(end, line_count_);
  if (index_) return read_file(start, end, out);
  auto lines = buffer_.read_lines_direct(start, end);
  if (!lines) return std::unexpected(lines.error());
  out = std::move(*lines);
  return {};
}

std::expected<void, std::string> LogLineStream::read_window(std::uint64_t start, std::uint64_t end, Lines& out) {
  return read(start, end, out);
}

std::expected<void, std::string> LogLineStream::read_file(std::uint64_t start, std::uint64_t end, Lines& out) {
  const std::size_t count = end > start ? static_cast<std::size_t>(end - start) : 0;
  if (count == 0) {
    out.clear();
    return {};
  }
  if (!fd_) {
    auto fd = line_search::open_searched_file(*path_);
    if (!fd) return std::unexpected(fd.error());
    fd_ = std::move(*fd);
    blocks_.emplace(fd_.get(), *index_, start, end);
  } else {
    blocks_->restart(start, end);
  }
  // Only grows here, so strings already in out keep their storage for assign. The surplus is cut
  // after the loop, and an error return leaves out untrimmed.
  if (out.size() < count) out.resize(count);
  std::size_t k = 0;
  for (;;) {
    auto b = blocks_->next();
    if (!b) return std::unexpected(b.error());
    if (!*b) break;
    file_model::line_blocks::for_each_line(**b, [&](std::uint64_t n, std::string_view raw) {
      auto& line = out[k++];
      line.text.assign(file_model::line_blocks::line_text(raw, scratch_));
      line.line_number = n;
      return k < count;
    });
    if (k == count) break;
  }
  out.resize(k);  // a file that shrank ends early
  return {};
}

}  // namespace regex_analysis::engine
