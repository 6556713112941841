#include "regex_analysis/spill/spill_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "file_model/split_parts.hpp"
#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/ordered_jobs.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

using util::os_error;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIndexBuffer = 65'536;
// A page is turned into text as one job: up to this many rows, or about
// this many bytes of text (as guessed from the row's texts).
constexpr std::size_t kPageRows = 8192;
constexpr std::size_t kPageBytes = 262'144;
constexpr std::size_t kRecordGuess = 112;  // the keys and brackets of a record
// The rows file is handed to the disk in steps of this many bytes while it
// is written, so that syncing it at the end finds little left to do.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

std::string failure(std::string_view what, int err) { return fmt::format("{}: {}", what, os_error(err)); }
std::unexpected<std::string> fail(std::string_view what, int err) { return std::unexpected(failure(what, err)); }

std::size_t guess_bytes(const model::ResultLine& row) {
  std::size_t n = kRecordGuess + row.originalText.size() + row.displayText.size();
  for (const auto& c : row.captures) n += c.size() + 3;
  for (const auto& [k, v] : row.scopedCaptures) n += k.size() + v.size() + 6;
  return n + 64 * (row.decorations.size() + row.captureStyles.size());
}

// Rows handed over together, their records (each with its line feed) and
// what they add to the capture maxima.
struct Page {
  std::vector<model::ResultLine> rows;
  std::optional<model::NodeRows> stored;  // rows still to be read from a store
  std::span<const model::ResultLine> borrowed;  // rows the caller keeps
  std::string text;
  std::vector<std::uint64_t> sizes;
  CaptureMaxima maxima;
  std::optional<std::string> error;  // a row that no reader could take back
  RowsTap* observer = nullptr;       // shown the page's rows (none for records)
  std::unique_ptr<TapPage> tapped;   // what it made of them
};

std::size_t row_count(const Page& page) {
  if (page.stored) return page.stored->size();
  return page.borrowed.empty() ? page.rows.size() : page.borrowed.size();
}

// Appends the record of `row` to the page; false when it cannot be written.
bool add_record(Page& page, const model::ResultLine& row) {
  const std::size_t before = page.text.size();
  if (auto w = model::write_result_line(page.text, row); !w) {
    page.error = fmt::format("JSON serialise: {}", w.error());
    return false;
  }
  page.text.push_back('\n');
  page.sizes.push_back(page.text.size() - before);
  page.maxima.fold(row);
  if (page.tapped) page.tapped->add(row);
  return true;
}

// Makes the page's records; the rows made into text are let go here, on
// the worker's thread (a page that cannot be written keeps the rest).
void serialise(Page& page) {
  try {
    if (page.observer) page.tapped = page.observer->page(row_count(page));
    page.sizes.reserve(row_count(page));
    if (page.stored) {
      // One row read back at a time, into the same reused row.
      model::RowReader read(*page.stored);
      for (std::size_t i = 0; i < page.stored->size(); ++i)
        if (!add_record(page, read(i))) return;
      page.stored.reset();
      return;
    }
    if (!page.borrowed.empty()) {
      for (const auto& row : page.borrowed)
        if (!add_record(page, row)) return;
      return;
    }
    std::size_t made = 0;
    for (const auto& row : page.rows) {
      if (!add_record(page, row)) break;
      ++made;
    }
    if (made == page.rows.size()) std::vector<model::ResultLine>().swap(page.rows);
    else page.rows.erase(page.rows.begin(), page.rows.begin() + static_cast<std::ptrdiff_t>(made));
  } catch (const std::exception& e) {
    page.error = fmt::format("JSON serialise: {}", e.what());
  }
}

// Pages are made on every core: the search that finds the rows leaves its
// threads to them while it waits for its pieces to be taken.
std::size_t worker_count() { return std::max<std::size_t>(file_model::split_parts::thread_count(), 1); }

}  // namespace

struct SpillWriter::State {
  // First, so that it outlives every page that holds what it made.
  std::unique_ptr<RowsTap> tap;
  fs::path rows_file, index_file, rows_tmp, index_tmp;
  util::UniqueFd rows_fd, index_fd;

  // The caller's side: the page being filled and the rows taken in all.
  Page current;
  std::size_t current_bytes = 0;
  std::uint64_t taken = 0;
  bool reported = false;  // the caller was told of the failure

  // The writing thread's side; read by the caller only once it has ended.
  std::string index_buf;
  std::uint64_t durable = 0, offset = 0, handed_to_disk = 0;
  CaptureMaxima maxima;
  std::optional<Page> unwritten;  // the page whose write failed

  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  std::string failure_text;

  std::unique_ptr<OrderedJobs<Page>> pages;
  std::thread writer;
  // Text buffers of written pages, for the next pages to fill: no fresh
  // memory per page.
  std::mutex spare_mutex;
  std::vector<std::string> spare_texts;
  bool finished = false;

  ~State() {
    stop();
    pages.reset();
    if (finished) return;
    std::error_code ec;
    fs::remove(rows_tmp, ec);
    fs::remove(index_tmp, ec);
  }

  void start() {
    const std::size_t workers = worker_count();
    // A page for each worker and one more wait: a failed write is answered
    // soon after it happened, and the pages held stay within a few MiB.
    pages = std::make_unique<OrderedJobs<Page>>(workers, workers + 1, serialise);
    writer = std::thread([this] { write_pages(); });
  }

  // Ends the writing thread; pages not written stay with `pages`.
  void stop() {
    if (pages) pages->close();
    if (writer.joinable()) writer.join();
  }

  void set_failed(std::string text, Page&& page) {
    {
      std::lock_guard lock(failure_mutex);
      failure_text = std::move(text);
    }
    unwritten = std::move(page);
    failed = true;
    pages->close();
  }

  std::string failure_message() {
    std::lock_guard lock(failure_mutex);
    return failure_text;
  }

  int flush_index() {
    if (int err = util::write_all(index_fd.get(), index_buf)) return err;
    index_buf.clear();
    return 0;
  }

  void write_pages() {
    while (auto page = pages->next()) {
      if (page->error) return set_failed(std::move(*page->error), std::move(*page));
      for (const std::uint64_t size : page->sizes) {
        if (index_buf.size() + 8 > kIndexBuffer)
          if (int err = flush_index()) return set_failed(failure("Index write", err), std::move(*page));
        unsigned char le[8];
        for (int b = 0; b < 8; ++b) le[b] = static_cast<unsigned char>(offset >> (8 * b));
        index_buf.append(reinterpret_cast<const char*>(le), 8);
        offset += size;
      }
      if (int err = util::write_all(rows_fd.get(), page->text))
        return set_failed(failure("JSONL write", err), std::move(*page));
      durable += page->sizes.size();
      maxima.merge(std::move(page->maxima));
      if (tap) {
        if (page->tapped) tap->written(std::move(page->tapped));
        else tap->unknown(page->sizes.size());
      }
      start_write_back();
      give_back(std::move(page->text));
    }
  }

  // Starts (without waiting for it) the disk write of what the rows file
  // got since the last step; the sync at the end still waits for all of it.
  void start_write_back() {
#ifdef __linux__
    if (offset - handed_to_disk < kWriteBackStep) return;
    ::sync_file_range(rows_fd.get(), static_cast<off_t>(handed_to_disk), static_cast<off_t>(offset - handed_to_disk),
                      SYNC_FILE_RANGE_WRITE);
    handed_to_disk = offset;
#endif
  }

  void give_back(std::string&& text) {
    text.clear();
    std::lock_guard lock(spare_mutex);
    if (spare_texts.size() < 8) spare_texts.push_back(std::move(text));
  }
  std::string text_buffer(std::size_t bytes) {
    std::string text;
    {
      std::lock_guard lock(spare_mutex);
      if (!spare_texts.empty()) {
        text = std::move(spare_texts.back());
        spare_texts.pop_back();
      }
    }
    text.reserve(bytes);
    return text;
  }

  // Hands the page being filled to the threads; after a failure it stays.
  void submit_current() {
    if (current.rows.empty()) return;
    if (current.text.capacity() == 0) current.text = text_buffer(current_bytes);
    current.observer = tap.get();
    if (!pages->submit(current)) return;
    current = Page{};
    current.rows.reserve(kPageRows);
    current_bytes = 0;
  }

  std::unexpected<std::string> failed_answer() {
    if (reported) return std::unexpected(std::string("JSONL write: the spill writer failed before"));
    reported = true;
    return std::unexpected(failure_message());
  }
};

SpillWriter::SpillWriter(std::unique_ptr<State> s) : s_(std::move(s)) {}
SpillWriter::SpillWriter(SpillWriter&&) noexcept = default;
SpillWriter& SpillWriter::operator=(SpillWriter&&) noexcept = default;
SpillWriter::~SpillWriter() = default;

std::expected<SpillWriter, std::string> SpillWriter::create(const fs::path& rows_file, const fs::path& index_file,
                                                            LaunchLocks& locks, std::unique_ptr<RowsTap> tap) {
  const fs::path folder = rows_file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Cannot create spill directory", ec.value());
  }
  // Another launch's sweep must see this one as alive from the first file on.
  locks.hold(folder);

  auto s = std::make_unique<State>();
  s->rows_file = rows_file;
  s->index_file = index_file;
  s->rows_tmp = tmp_sibling(rows_file);
  s->index_tmp = tmp_sibling(index_file);
  // Read as well as written: a failed spill reads its rows back through
  // the open file, which outlives a folder removed under it.
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  s->rows_fd = util::UniqueFd(::open(s->rows_tmp.c_str(), flags, 0644));
  if (!s->rows_fd) {
    const int err = errno;
    s->finished = true;  // nothing of ours to remove
    return fail(fmt::format("Cannot create {}", s->rows_tmp.string()), err);
  }
  s->index_fd = util::UniqueFd(::open(s->index_tmp.c_str(), flags, 0644));
  if (!s->index_fd) {
    const int err = errno;
    std::error_code ec;
    fs::remove(s->rows_tmp, ec);
    s->finished = true;
    return fail(fmt::format("Cannot create {}", s->index_tmp.string()), err);
  }
  s->tap = std::move(tap);
  s->index_buf.reserve(kIndexBuffer);
  s->current.rows.reserve(kPageRows);
  s->start();
  return SpillWriter(std::move(s));
}

std::uint64_t SpillWriter::rows() const { return s_->taken; }

std::expected<void, std::string> SpillWriter::append(const model::ResultLine& row) {
  if (s_->failed) return s_->failed_answer();
  return append(model::ResultLine(row));
}

std::expected<void, std::string> SpillWriter::append(model::ResultLine&& row) {
  State& s = *s_;
  if (s.failed) return s.failed_answer();
  s.current_bytes += guess_bytes(row);
  s.current.rows.push_back(std::move(row));
  ++s.taken;
  if (s.current.rows.size() >= kPageRows || s.current_bytes >= kPageBytes) s.submit_current();
  return {};
}

std::expected<void, std::string> SpillWriter::append_stored(model::NodeRows&& rows) {
  State& s = *s_;
  if (s.failed) return s.failed_answer();
  if (rows.size() == 0) return {};
  s.submit_current();
  if (!s.current.rows.empty()) return s.failed_answer();  // the threads stopped meanwhile
  Page page;
  page.text = s.text_buffer(rows.size() * kRecordGuess);
  page.stored = std::move(rows);
  page.observer = s.tap.get();
  s.taken += page.stored->size();
  // Taken whatever happens: when the threads stopped, the rows wait with
  // the caller's page for `recover`.
  if (!s.pages->submit(page)) s.current.rows = page.stored->to_vector();
  return {};
}

std::expected<void, std::string> SpillWriter::append_borrowed(std::span<const model::ResultLine> rows) {
  State& s = *s_;
  if (s.failed) return s.failed_answer();
  s.submit_current();
  Page page;
  page.text = s.text_buffer(kPageBytes);
  page.borrowed = rows;
  page.observer = s.tap.get();
  if (!s.current.rows.empty() || !s.pages->submit(page)) return s.failed_answer();
  s.taken += rows.size();
  return {};
}

std::expected<void, std::string> SpillWriter::append_records(std::string&& records,
                                                            std::vector<std::uint64_t>&& sizes) {
  State& s = *s_;
  if (s.failed) return s.failed_answer();
  if (sizes.empty()) return {};
  s.submit_current();
  Page page;
  page.text = std::move(records);
  page.sizes = std::move(sizes);
  const std::uint64_t count = page.sizes.size();
  if (!s.current.rows.empty() || !s.pages->submit(page)) return s.failed_answer();
  s.taken += count;
  return {};
}

std::expected<WrittenResults, std::string> SpillWriter::finish() {
  State& s = *s_;
  if (s.failed) return s.failed_answer();
  s.submit_current();
  s.pages->end_input();
  if (s.writer.joinable()) s.writer.join();
  if (s.failed) return s.failed_answer();
  s.reported = true;  // whatever happens below, the writer is spent
  s.failed = true;
  if (int err = s.flush_index()) return fail("Index flush", err);
  if (::fsync(s.rows_fd.get()) != 0) return fail("JSONL fsync", errno);
  if (::fsync(s.index_fd.get()) != 0) return fail("Index fsync", errno);

  // The files stay open until both are in place, so that a failed rename
  // can still be read back.
  if (::rename(s.rows_tmp.c_str(), s.rows_file.c_str()) != 0) {
    const int err = errno;
    return std::unexpected(
        fmt::format("rename({} -> {}): {}", s.rows_tmp.string(), s.rows_file.string(), os_error(err)));
  }
  if (::rename(s.index_tmp.c_str(), s.index_file.c_str()) != 0) {
    const int err = errno;
    return std::unexpected(
        fmt::format("rename({} -> {}): {}", s.index_tmp.string(), s.index_file.string(), os_error(err)));
  }
  if (int err = s.rows_fd.close()) return fail("JSONL fsync", err);
  if (int err = s.index_fd.close()) return fail("Index fsync", err);
  s.finished = true;
  WrittenResults out;
  out.handle = model::DiskResults{s.rows_file, s.index_file, std::nullopt, s.durable};
  out.capture_max = s.maxima.take();
  if (s.tap) out.tapped = s.tap->result();
  return out;
}

std::expected<std::vector<model::ResultLine>, std::string> SpillWriter::recover() {
  State& s = *s_;
  s.stop();
  s.failed = true;
  s.reported = true;
  std::vector<model::ResultLine> out;
  out.reserve(s.taken);
  if (s.durable > 0) {
    // The rows file may have moved into place already when only the index
    // rename failed.
    // Through the file still open when there is one: its folder may be gone.
    std::expected<util::UniqueFd, std::string> fd = std::unexpected(std::string());
    if (s.rows_fd) {
      util::UniqueFd again(::dup(s.rows_fd.get()));
      if (again && ::lseek(again.get(), 0, SEEK_SET) == 0) fd = std::move(again);
    }
    if (!fd) {
      const fs::path& from = s.finished || !fs::exists(s.rows_tmp) ? s.rows_file : s.rows_tmp;
      fd = open_rows(from);
    }
    if (!fd) return std::unexpected(fd.error());
    auto read = for_each_row(std::move(*fd), [&](model::ResultLine&& row) {
      out.push_back(std::move(row));
      return out.size() < s.durable;
    });
    if (!read) return std::unexpected(read.error());
    if (out.size() != s.durable)
      return std::unexpected(fmt::format("Spill read-back: {} of {} rows found", out.size(), s.durable));
  }
  // A page's rows: those of a store or the caller's as they are; else the
  // records already made into text, then the rows not yet made.
  auto keep = [&](Page& page) -> std::expected<void, std::string> {
    if (page.stored) {
      for (auto& row : page.stored->to_vector()) out.push_back(std::move(row));
      return {};
    }
    if (!page.borrowed.empty()) {
      out.insert(out.end(), page.borrowed.begin(), page.borrowed.end());
      return {};
    }
    std::string_view rest(page.text);
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
      auto row = model::read_result_line(rest.substr(0, nl));
      if (!row) return std::unexpected(fmt::format("Spill read-back: {}", row.error()));
      out.push_back(std::move(*row));
    }
    for (auto& row : page.rows) out.push_back(std::move(row));
    page.rows.clear();
    return {};
  };
  if (s.unwritten)
    if (auto k = keep(*s.unwritten); !k) return std::unexpected(k.error());
  s.unwritten.reset();
  for (auto& page : s.pages->drain())
    if (auto k = keep(page); !k) return std::unexpected(k.error());
  if (auto k = keep(s.current); !k) return std::unexpected(k.error());
  return out;
}

std::expected<WrittenResults, std::string> write_results(const std::vector<model::ResultLine>& rows,
                                                         const fs::path& rows_file, const fs::path& index_file,
                                                         LaunchLocks& locks) {
  auto writer = SpillWriter::create(rows_file, index_file, locks);
  if (!writer) return std::unexpected(writer.error());
  // The rows are written from where they are, a page at a time.
  for (std::size_t from = 0; from < rows.size();) {
    std::size_t to = from, bytes = 0;
    while (to < rows.size() && to - from < kPageRows && bytes < kPageBytes) bytes += guess_bytes(rows[to++]);
    if (auto a = writer->append_borrowed(std::span(rows).subspan(from, to - from)); !a)
      return std::unexpected(a.error());
    from = to;
  }
  return writer->finish();
}

}  // namespace regex_analysis::spill
