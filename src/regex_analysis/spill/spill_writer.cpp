#include "regex_analysis/spill/spill_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "regex_analysis/spill/spill_reader.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::disk_results {

using util::os_error;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRowsBuffer = 262'144;
constexpr std::size_t kIndexBuffer = 65'536;

std::unexpected<std::string> fail(std::string_view what, int err) {
  return std::unexpected(fmt::format("{}: {}", what, os_error(err)));
}

}  // namespace

struct SpillWriter::State {
  fs::path rows_file, index_file, rows_tmp, index_tmp;
  util::UniqueFd rows_fd, index_fd;
  // Records not yet written, whole lines each; `durable` rows reached the file.
  std::string rows_buf, index_buf, record;
  std::uint64_t buffered = 0, durable = 0, offset = 0;
  CaptureMaxima maxima;
  bool failed = false;
  bool finished = false;

  ~State() {
    if (finished) return;
    std::error_code ec;
    fs::remove(rows_tmp, ec);
    fs::remove(index_tmp, ec);
  }

  int flush_rows() {
    if (int err = util::write_all(rows_fd.get(), rows_buf)) return err;
    rows_buf.clear();
    durable += buffered;
    buffered = 0;
    return 0;
  }
  int flush_index() {
    if (int err = util::write_all(index_fd.get(), index_buf)) return err;
    index_buf.clear();
    return 0;
  }
};

SpillWriter::SpillWriter(std::unique_ptr<State> s) : s_(std::move(s)) {}
SpillWriter::SpillWriter(SpillWriter&&) noexcept = default;
SpillWriter& SpillWriter::operator=(SpillWriter&&) noexcept = default;
SpillWriter::~SpillWriter() = default;

std::expected<SpillWriter, std::string> SpillWriter::create(const fs::path& rows_file, const fs::path& index_file) {
  const fs::path folder = rows_file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Cannot create spill directory", ec.value());
  }
  // Another launch's sweep must see this one as alive from the first file on.
  hold_launch_lock(folder);

  auto s = std::make_unique<State>();
  s->rows_file = rows_file;
  s->index_file = index_file;
  s->rows_tmp = tmp_sibling(rows_file);
  s->index_tmp = tmp_sibling(index_file);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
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
  s->rows_buf.reserve(kRowsBuffer);
  s->index_buf.reserve(kIndexBuffer);
  s->record.reserve(128);
  return SpillWriter(std::move(s));
}

std::uint64_t SpillWriter::rows() const { return s_->durable + s_->buffered; }

std::expected<void, std::string> SpillWriter::append(const model::ResultLine& row) {
  State& s = *s_;
  if (s.failed) return std::unexpected(std::string("JSONL write: the spill writer failed before"));
  s.record.clear();
  if (auto w = model::write_result_line(s.record, row); !w) {
    s.failed = true;
    return std::unexpected(fmt::format("JSON serialise: {}", w.error()));
  }
  if (s.index_buf.size() + 8 > kIndexBuffer)
    if (int err = s.flush_index()) {
      s.failed = true;
      return fail("Index write", err);
    }
  unsigned char le[8];
  for (int b = 0; b < 8; ++b) le[b] = static_cast<unsigned char>(s.offset >> (8 * b));
  s.index_buf.append(reinterpret_cast<const char*>(le), 8);
  if (s.rows_buf.size() + s.record.size() + 1 > kRowsBuffer && !s.rows_buf.empty())
    if (int err = s.flush_rows()) {
      s.failed = true;
      return fail("JSONL write", err);
    }
  s.rows_buf += s.record;
  s.rows_buf += '\n';
  ++s.buffered;
  s.offset += s.record.size() + 1;
  s.maxima.fold(row);
  return {};
}

std::expected<WrittenResults, std::string> SpillWriter::finish() {
  State& s = *s_;
  if (s.failed) return std::unexpected(std::string("JSONL write: the spill writer failed before"));
  s.failed = true;  // whatever happens below, the writer is spent
  if (int err = s.flush_rows()) return fail("JSONL flush", err);
  if (int err = s.flush_index()) return fail("Index flush", err);
  if (::fsync(s.rows_fd.get()) != 0) return fail("JSONL fsync", errno);
  if (::fsync(s.index_fd.get()) != 0) return fail("Index fsync", errno);
  if (int err = s.rows_fd.close()) return fail("JSONL fsync", err);
  if (int err = s.index_fd.close()) return fail("Index fsync", err);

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
  s.finished = true;
  WrittenResults out;
  out.handle = model::DiskResults{s.rows_file, s.index_file, std::nullopt, s.durable};
  out.capture_max = s.maxima.take();
  return out;
}

std::expected<std::vector<model::ResultLine>, std::string> SpillWriter::recover() {
  State& s = *s_;
  std::vector<model::ResultLine> out;
  out.reserve(s.durable + s.buffered);
  if (s.durable > 0) {
    // The rows file may have moved into place already when only the index
    // rename failed.
    const fs::path& from = s.finished || !fs::exists(s.rows_tmp) ? s.rows_file : s.rows_tmp;
    auto fd = open_rows(from);
    if (!fd) return std::unexpected(fd.error());
    auto read = for_each_row(std::move(*fd), [&](model::ResultLine&& row) {
      out.push_back(std::move(row));
      return out.size() < s.durable;
    });
    if (!read) return std::unexpected(read.error());
    if (out.size() != s.durable)
      return std::unexpected(fmt::format("Spill read-back: {} of {} rows found", out.size(), s.durable));
  }
  std::string_view rest(s.rows_buf);
  for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
    auto row = model::read_result_line(rest.substr(0, nl));
    if (!row) return std::unexpected(fmt::format("Spill read-back: {}", row.error()));
    out.push_back(std::move(*row));
  }
  return out;
}

std::expected<WrittenResults, std::string> write_results(const std::vector<model::ResultLine>& rows,
                                                         const fs::path& rows_file, const fs::path& index_file) {
  auto writer = SpillWriter::create(rows_file, index_file);
  if (!writer) return std::unexpected(writer.error());
  for (const auto& row : rows)
    if (auto a = writer->append(row); !a) return std::unexpected(a.error());
  return writer->finish();
}

}  // namespace regex_analysis::disk_results
