// The interface of every open text source (a log file on disk or a text held
// in memory): metadata, line lengths, pages of lines, direct reads, lines with
// their decorations, and the source's stored search matches and per-line
// actions. A buffer is used by one thread at a time; it has no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_model/file_metadata.hpp"
#include "file_model/line_descriptor.hpp"
#include "file_model/line_index.hpp"
#include "file_model/line_meta.hpp"
#include "file_model/search_result.hpp"
#include "file_model/source_reader.hpp"

namespace file_model::buffer_trait {

using file_model::file_metadata::FileMetadata;
using file_model::line_descriptor::LineDescriptor;
using file_model::line_meta::LineWithMeta;
using file_model::line_meta::MetaAction;
using file_model::search_result::SearchMatch;

using Lines = std::vector<LineDescriptor>;

// (size recorded at opening, size now) of a source that changed on disk.
struct FileChange {
  std::uint64_t size_at_open = 0;
  std::uint64_t size_now = 0;
  bool operator==(const FileChange&) const = default;
};

class TextBuffer {
 public:
  virtual ~TextBuffer() = default;

  virtual FileMetadata metadata() const = 0;
  // One value per line: its length, capped at 65,535.
  virtual std::vector<std::uint16_t> line_lengths() const = 0;
  // Lines of the half-open range [start, end) as the viewer's pages serve them.
  virtual std::expected<Lines, std::string> get_lines(std::uint64_t start, std::uint64_t end) = 0;
  // The same lines read straight from the source, past any page cache.
  virtual std::expected<Lines, std::string> read_lines_direct(std::uint64_t start,
                                                              std::uint64_t end) = 0;
  // A reader of the same lines for another thread. Taking one does no I/O
  // (a file is opened on the first read), so it may be taken under a lock.
  virtual std::unique_ptr<source_reader::SourceReader> private_reader() const = 0;

  // Replaces the stored search matches as a whole.
  virtual void set_search_results(std::vector<SearchMatch> matches) { stored_matches_ = std::move(matches); }
  virtual const std::vector<SearchMatch>& get_search_results() const { return stored_matches_; }

  // Makes `actions` the line's list, replacing any list it had.
  virtual void set_line_meta(std::uint64_t line_number, std::vector<MetaAction> actions) {
    line_meta_[line_number] = std::move(actions);
  }
  virtual void clear_line_meta() { line_meta_.clear(); }
  // `get_lines` over the range, each line with its stored actions applied
  // (decoration offsets in bytes of the returned text).
  virtual std::expected<std::vector<LineWithMeta>, std::string> get_lines_with_meta(std::uint64_t start,
                                                                                   std::uint64_t end);

  // The file on disk that holds the source's text, if there is one (never
  // derived from a label: a memory buffer has none whatever it is called).
  virtual std::optional<std::filesystem::path> file_on_disk() const { return std::nullopt; }
  // That file's line index, when its lines are indexed: searches then read
  // the file's lines in blocks through it instead of through the buffer.
  virtual const line_index::LineIndex* file_line_index() const { return nullptr; }
  // Whether the source opens buffers of its own for other threads, and one
  // such buffer: its own reader and pages over the same shared line index.
  // A source that opens none answers null. Several threads may open one at
  // once.
  virtual bool opens_worker_buffers() const { return false; }
  virtual std::expected<std::unique_ptr<TextBuffer>, std::string> open_worker_buffer() const { return nullptr; }

  // A file buffer closes its file handle; others do nothing.
  virtual void release_pinned_resources() {}
  virtual bool holds_file_descriptor() const { return false; }
  // Nothing when the source is unchanged on disk.
  virtual std::expected<std::optional<FileChange>, std::string> check_file_changed_on_disk() {
    return std::optional<FileChange>{};
  }

 protected:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = default;
  TextBuffer(TextBuffer&&) noexcept = default;
  TextBuffer& operator=(const TextBuffer&) = default;
  TextBuffer& operator=(TextBuffer&&) noexcept = default;

  std::map<std::uint64_t, std::vector<MetaAction>> line_meta_;
  std::vector<SearchMatch> stored_matches_;
};

}  // namespace file_model::buffer_trait
