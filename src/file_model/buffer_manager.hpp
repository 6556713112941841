// The text buffer of a log file of any size: the file's line index (shared,
// immutable), one page of up to 20,000 decoded lines, at most one page read
// ahead, and the file's descriptor, opened on the first read and closed when
// idle.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "file_model/buffer_trait.hpp"
#include "file_model/file_reader.hpp"
#include "file_model/file_snapshot.hpp"
#include "file_model/file_stat.hpp"
#include "file_model/line_indexes.hpp"
#include "file_model/line_scan.hpp"
#include "file_model/page_buffer.hpp"
#include "file_model/shared_index.hpp"
#include "util/unique_fd.hpp"

namespace file_model::buffer_manager {

using buffer_trait::FileChange;
using buffer_trait::FileMetadata;
using buffer_trait::Lines;

class BufferManager : public buffer_trait::TextBuffer {
 public:
  static constexpr std::uint32_t kPageSize = 20'000;
  static constexpr std::uint32_t kPreloadMargin = 500;

  // Opens the file silently: the index of a buffer of the same unchanged
  // file that is already open through `indexes`, else its sidecar, else a
  // scan (whose index `indexes` then writes to the sidecar); then the first
  // page. Engine workers call this for their private buffer: own reader and
  // pages, shared index.
  static std::expected<BufferManager, std::string> open(line_indexes::LineIndexes& indexes, std::string file_id,
                                                        const std::filesystem::path& path);
  // The same, reporting the scan's progress; a reused index reports once,
  // with all bytes processed.
  static std::expected<BufferManager, std::string> open(line_indexes::LineIndexes& indexes, std::string file_id,
                                                        const std::filesystem::path& path,
                                                        const line_scan::ProgressFn& progress);

  BufferManager(BufferManager&&) noexcept = default;
  BufferManager& operator=(BufferManager&&) noexcept = default;

  FileMetadata metadata() const override;
  std::vector<std::uint16_t> line_lengths() const override;
  std::expected<Lines, std::string> get_lines(std::uint64_t start, std::uint64_t end) override;
  std::expected<Lines, std::string> read_lines_direct(std::uint64_t start, std::uint64_t end) override;
  // Its own reader over the shared index.
  std::unique_ptr<source_reader::SourceReader> private_reader() const override;
  void release_pinned_resources() override { fd_.reset(); }
  bool holds_file_descriptor() const override { return static_cast<bool>(fd_); }
  std::expected<std::optional<FileChange>, std::string> check_file_changed_on_disk() override {
    return check_underlying_file();
  }

  // The one reading path behind pages, read-ahead and direct reads. A file
  // truncated or rewritten in place since it was opened no longer holds
  // the indexed lines: that is an error naming the change, never fewer or
  // other lines.
  std::expected<Lines, std::string> read_range(std::uint64_t start, std::uint64_t end);
  std::expected<void, std::string> load_page(std::uint64_t first_line);
  void maybe_preload(std::uint64_t start, std::uint64_t end);
  std::expected<std::optional<FileChange>, std::string> check_underlying_file();

  const std::string& file_id() const { return file_id_; }
  const std::filesystem::path& path() const { return path_; }
  std::optional<std::filesystem::path> file_on_disk() const override { return path_; }
  const file_model::line_index::LineIndex* file_line_index() const override { return index_.get(); }
  // The same file opened again through the same indexes.
  bool opens_worker_buffers() const override { return true; }
  std::expected<std::unique_ptr<buffer_trait::TextBuffer>, std::string> open_worker_buffer() const override;
  std::uint64_t file_size() const { return file_size_; }
  const std::optional<file_stat::Nanos>& modified_nanos() const { return modified_nanos_; }
  const file_model::line_index::LineIndex& line_index() const { return *index_; }
  const shared_index::SharedIndex& shared_line_index() const { return index_; }
  // The indexes it was opened through, for another buffer of the same file.
  line_indexes::LineIndexes& line_indexes() const { return *indexes_; }
  const file_model::page_buffer::PageBuffer& page() const { return page_; }
  const std::optional<file_model::page_buffer::PageBuffer>& preload() const { return preload_; }

 private:
  BufferManager() = default;
  line_indexes::LineIndexes* indexes_ = nullptr;
  std::string file_id_;
  std::filesystem::path path_;
  shared_index::SharedIndex index_;
  std::uint64_t file_size_ = 0;
  std::optional<file_stat::Nanos> modified_nanos_;
  file_snapshot::FileSnapshot snapshot_;  // the file as its first page was read
  util::UniqueFd fd_;
  file_model::page_buffer::PageBuffer page_;
  std::optional<file_model::page_buffer::PageBuffer> preload_;
};

}  // namespace file_model::buffer_manager
