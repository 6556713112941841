/*
 * Opens a log by pairing its path with a line index, then serves lines from one cached page and at
 * most one page read ahead. Opening takes the file's stat, gets the index from the live indexes,
 * the sidecar or a scan, reads the first page and then takes a snapshot through the descriptor
 * that read opened. Later reads of the buffer go through read_range, which compares the file with
 * that snapshot before it answers. The index is shared and immutable, while pages, snapshot and
 * descriptor belong to one buffer.
 */
#include "file_model/buffer_manager.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "file_model/index_cache.hpp"
#include "file_model/regular_file.hpp"
#include "file_model/sidecar_writer.hpp"
#include "file_model/text_encoding.hpp"
#include "util/path_display.hpp"

namespace file_model::buffer_manager {

namespace fs = std::filesystem;

namespace {

// Gives one key for different paths to the same file, such as a symlink and its target, so that
// they share a live index. If the path cannot be resolved, it serves as the key as given.
fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// False for a cached index of a UTF-16 file that was made over its bytes
// (its first line starts at the mark instead of after it).
bool fits_encoding(const fs::path& path, const file_model::line_index::LineIndex& idx) {
  // An index without lines has no first offset to compare.
  if (idx.empty()) return true;
  auto fd = regular_file::open_regular(path);
  if (!fd) return true;  // reading fails later with its own error
  const auto head = text_encoding::of_file(fd->get());
  // With a two-byte mark, a first line at offset 2 fits; one at offset 0 does not, and the caller
  // scans the file anew.
  return head.encoding == text_encoding::Encoding::Utf8 || idx.offset(0) == head.mark;
}

// The index of the file: shared, cached, or scanned (and then cached).
std::expected<shared_index::SharedIndex, std::string> obtain_index(line_indexes::LineIndexes& indexes,
                                                                   const fs::path& path,
                                                                   const file_stat::FileStat& st,
                                                                   const line_scan::ProgressFn& progress) {
  const fs::path canon = canonical_or_same(path);
  auto report_reused = [&](const file_model::line_index::LineIndex& idx) {
    // Bytes processed and total are both the file's size, so a listener sees a finished scan in a
    // single report.
    if (progress) progress({st.size, st.size, idx.size(), idx.max_line_length()});
  };
  // The stat goes in with the key, because an index is only good for the file state it was made
  // from.
  if (auto live = indexes.live.find(canon, st)) {
    report_reused(*live);
    return live;
  }
  indexes.sidecars.wait_for(path);  // a sidecar on its way is worth waiting for
  if (auto cached = index_cache::try_load(path); cached && fits_encoding(path, *cached)) {
    auto idx = std::make_shared<const file_model::line_index::LineIndex>(std::move(*cached));
    report_reused(*idx);
    indexes.live.publish(canon, st, idx);
    return idx;
  }
  std::uint64_t scanned = 0;
  auto scanned_index = line_scan::scan_file(path, [&](const line_scan::Progress& p) {
    // The count is kept even when the caller passed no progress function: the sidecar writer needs
    // it below.
    scanned = p.bytes_processed;
    if (progress) progress(p);
  });
  if (!scanned_index) return std::unexpected(scanned_index.error());
  auto idx = std::make_shared<const file_model::line_index::LineIndex>(std::move(*scanned_index));
  // The sidecar goes to disk off this thread; a file that changed while it
  // was scanned is not cached (its sidecar would claim bytes the index does
  // not cover).
  indexes.sidecars.write_in_background(path, idx, scanned, st.modified_nanos);
  // From here on, another open of the same unchanged file can share this index without waiting for
  // the sidecar.
  indexes.live.publish(canon, st, idx);
  return idx;
}

// Lines of the file open as `fd`, opened on first use and closed after a
// failed read (the next read opens the file again).
std::expected<Lines, std::string> read_through(util::UniqueFd& fd, const fs::path& path,
                                               const file_model::line_index::LineIndex& index, std::uint64_t start,
                                               std::uint64_t end) {
  // The file is opened even for an empty range, so a successful call leaves `fd` open.
  // BufferManager::open relies on this for an empty file.
  if (!fd) {
    auto opened = file_reader::open_log(path);
    if (!opened) return std::unexpected(opened.error());
    fd = std::move(*opened);
  }
  auto lines = file_reader::read_lines(fd.get(), index, start, end);
  if (!lines) fd.reset();
  return lines;
}

// Reads the lines for another thread through its own descriptor, so it shares only the immutable
// index with the buffer it came from. Constructing it opens nothing; the first read_lines does.
class FileSourceReader final : public source_reader::SourceReader {
 public:
  FileSourceReader(fs::path path, shared_index::SharedIndex index) : path_(std::move(path)), index_(std::move(index)) {}
  std::uint64_t line_count() const override { return index_->size(); }
  std::expected<Lines, std::string> read_lines(std::uint64_t start, std::uint64_t end) override {
    return read_through(fd_, path_, *index_, start, end);
  }
  std::optional<fs::path> file_on_disk() const override { return path_; }
  const file_model::line_index::LineIndex* file_line_index() const override { return index_.get(); }

 private:
  fs::path path_;
  shared_index::SharedIndex index_;
  util::UniqueFd fd_;
};

}  // namespace

std::expected<BufferManager, std::string> BufferManager::open(line_indexes::LineIndexes& indexes, std::string file_id,
                                                              const fs::path& path) {
  return open(indexes, std::move(file_id), path, nullptr);
}

std::expected<BufferManager, std::string> BufferManager::open(line_indexes::LineIndexes& indexes, std::string file_id,
                                                              const fs::path& path,
                                                              const line_scan::ProgressFn& progress) {
  // The stat is taken before the index is made. The size and time kept in the buffer are thus
  // those from before a scan, and check_underlying_file notices a change made during it.
  auto st = file_stat::stat_path(path);
  if (!st) return std::unexpected(fmt::format("Failed to read file metadata: {}", st.error()));
  // Nothing but a regular file is read: a FIFO would block the opening
  // thread and a device like /dev/zero would be scanned without end.
  if (!st->is_regular) return std::unexpected(fmt::format("Failed to open file: {}", regular_file::kNotRegular));
  auto index = obtain_index(indexes, path, *st, progress);
  if (!index) return std::unexpected(index.error());
  BufferManager b;
  b.indexes_ = &indexes;
  b.file_id_ = std::move(file_id);
  b.path_ = path;
  b.index_ = std::move(*index);
  b.file_size_ = st->size;
  b.modified_nanos_ = st->modified_nanos;
  // (An empty snapshot holds for any file: the first page is read as is.)
  if (auto p = b.load_page(0); !p) return std::unexpected(p.error());
  // This must follow load_page, which leaves fd_ open; the snapshot is taken from that descriptor,
  // not from the path.
  auto snapshot = file_snapshot::FileSnapshot::take(b.fd_.get());
  if (!snapshot) return std::unexpected(fmt::format("Failed to read file metadata: {}", snapshot.error()));
  b.snapshot_ = std::move(*snapshot);
  return b;
}

FileMetadata BufferManager::metadata() const {
  return {file_id_, index_->size(), index_->max_line_length(), file_size_, util::path_display::display(path_)};
}

std::vector<std::uint16_t> BufferManager::line_lengths() const {
  const std::uint64_t n = index_->size();
  std::vector<std::uint16_t> out(n);
  // The cap comes before the cast: a line of 70,000 is given as 65,535, where the bare cast would
  // wrap it to 4,464.
  for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(index_->length(i), 65535));
  return out;
}

std::expected<Lines, std::string> BufferManager::read_range(std::uint64_t start, std::uint64_t end) {
  auto lines = read_through(fd_, path_, *index_, start, end);
  if (!lines) return lines;
  // The check comes after the read, so a change made while the lines were being read is caught too
  // and those lines are dropped.
  if (auto change = snapshot_.change(fd_.get())) {
    fd_.reset();
    return std::unexpected(fmt::format(
        "The file on disk was {} since it was opened: its lines can no longer be read. Re-open it to see the "
        "current contents.",
        *change));
  }
  return lines;
}

// Runs the full open again, with I/O for the stat and the first page, and so can fail. The new
// buffer takes its own snapshot of the file as it is now. Only indexes_, file_id_ and path_ are
// read here, not the pages or the descriptor.
std::expected<std::unique_ptr<buffer_trait::TextBuffer>, std::string> BufferManager::open_worker_buffer() const {
  auto buffer = open(*indexes_, file_id_, path_);
  if (!buffer) return std::unexpected(std::move(buffer.error()));
  return std::make_unique<BufferManager>(std::move(*buffer));
}

std::unique_ptr<source_reader::SourceReader> BufferManager::private_reader() const {
  return std::make_unique<FileSourceReader>(path_, index_);
}

// Leaves page_ and preload_ as they are, but uses the same descriptor and snapshot check as the
// pages.
std::expected<Lines, std::string> BufferManager::read_lines_direct(std::uint64_t start, std::uint64_t end) {
  return read_range(start, end);
}

// Replaces the page only once the read has succeeded; a failure keeps the old page and read-ahead.
// On success the read-ahead is dropped, since it adjoined the old page. With 25,000 lines, loading
// from 10,000 gives the page [10,000, 25,000).
std::expected<void, std::string> BufferManager::load_page(std::uint64_t p) {
  std::uint64_t e = std::min<std::uint64_t>(p + kPageSize, index_->size());
  auto lines = read_range(p, e);
  if (!lines) return std::unexpected(lines.error());
  page_ = {std::move(*lines), p, e};
  preload_.reset();
  return {};
}

// Reads the neighbouring page when a request comes within 500 lines of an edge of the page, trying
// forward first. With the page [0, 20,000) and a request ending at 19,600, the gap is 400, so
// [20,000, 40,000) is read if the file has that many lines. A failed read is not reported:
// preload_ stays empty and a later call tries again.
void BufferManager::maybe_preload(std::uint64_t start, std::uint64_t end) {
  if (preload_) return;
  const std::uint64_t count = index_->size();
  const std::uint64_t E = page_.end_line;
  const std::int64_t forward_gap = static_cast<std::int64_t>(E) - static_cast<std::int64_t>(end);
  if (forward_gap < static_cast<std::int64_t>(kPreloadMargin) && E < count) {
    std::uint64_t e = std::min<std::uint64_t>(E + kPageSize, count);
    if (auto lines = read_range(E, e)) preload_ = file_model::page_buffer::PageBuffer{std::move(*lines), E, e};
    return;
  }
  const std::uint64_t S = page_.start_line;
  const std::int64_t backward_gap = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(S);
  if (S > 0 && backward_gap < static_cast<std::int64_t>(kPreloadMargin)) {
    std::uint64_t s = S > kPageSize ? S - kPageSize : 0;
    if (auto lines = read_range(s, S)) preload_ = file_model::page_buffer::PageBuffer{std::move(*lines), s, S};
  }
}

std::expected<Lines, std::string> BufferManager::get_lines(std::uint64_t start, std::uint64_t end) {
  // A page without lines never counts as a hit; the request goes on to load_page.
  if (!page_.lines.empty() && start >= page_.start_line && end <= page_.end_line) {
    maybe_preload(start, end);
    return page_.get_lines(start, end);
  }
  if (preload_ && !preload_->lines.empty() && start >= preload_->start_line && end <= preload_->end_line) {
    // The read-ahead becomes the page, and preload_ must be emptied before maybe_preload, which
    // returns at once while one is held.
    page_ = std::move(*preload_);
    preload_.reset();
    maybe_preload(start, end);
    return page_.get_lines(start, end);
  }
  std::uint64_t half_span = end > start ? (end - start) / 2 : 0;
  std::uint64_t mid = start + half_span;
  std::uint64_t p = mid > kPageSize / 2 ? mid - kPageSize / 2 : 0;
  if (auto l = load_page(p); !l) return std::unexpected(l.error());
  return page_.get_lines(start, end);
}

// Compares size and modification time with those recorded at opening. They are not updated, so a
// change is reported again on each call while the stat differs. A rewrite of equal length gives
// two equal sizes: the presence of a FileChange is the signal, not its numbers.
std::expected<std::optional<FileChange>, std::string> BufferManager::check_underlying_file() {
  auto st = file_stat::stat_path(path_);
  if (!st) return std::unexpected(fmt::format("Failed to stat file: {}", st.error()));
  if (st->size == file_size_ && st->modified_nanos == modified_nanos_) return std::optional<FileChange>{};
  fd_.reset();
  return std::optional<FileChange>{FileChange{file_size_, st->size}};
}

}  // namespace file_model::buffer_manager
