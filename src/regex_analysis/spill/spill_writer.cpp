#include "regex_analysis/spill/spill_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "regex_analysis/spill/launch_lock.hpp"
#include "regex_analysis/spill/spill_paths.hpp"
#include "util/fd_io.hpp"
#include "util/os_error.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::disk_results {

using util::os_error;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRowsBuffer = 262'144;
constexpr std::size_t kIndexBuffer = 65'536;

// A file descriptor with a fixed write buffer in front of it. Errors are
// errno values.
class BufferedFile {
 public:
  BufferedFile(util::UniqueFd fd, std::size_t capacity) : fd_(std::move(fd)) { buf_.reserve(capacity); cap_ = capacity; }

  int write(const char* data, std::size_t n) {
    if (buf_.size() + n > cap_) {
      if (int err = flush()) return err;
      if (n >= cap_) return util::write_all(fd_.get(), std::string_view(data, n));
    }
    buf_.append(data, n);
    return 0;
  }
  int flush() {
    int err = util::write_all(fd_.get(), buf_);
    buf_.clear();
    return err;
  }
  int sync() { return ::fsync(fd_.get()) == 0 ? 0 : errno; }
  int close() { return fd_.close(); }

 private:
  util::UniqueFd fd_;
  std::size_t cap_ = 0;
  std::string buf_;
};

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Longest text per capture index; entries are copied only when they win.
class CaptureMaxima {
 public:
  void fold(const model::ResultLine& row) {
    if (row.captures.empty()) return;
    if (best_.size() < row.captures.size()) best_.resize(row.captures.size());
    for (std::size_t i = 0; i < row.captures.size(); ++i) {
      const std::string& text =
          (i == 0 && row.captures[0].empty()) ? row.displayText : row.captures[i];
      if (i != 0 && text.empty()) continue;
      const std::size_t len = char_count(text);
      Best& b = best_[i];
      if (!b.set || len > b.chars) {
        b.set = true;
        b.chars = len;
        b.text = text;
      }
    }
  }
  std::map<std::string, std::string> take() {
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < best_.size(); ++i)
      if (best_[i].set) out.emplace(std::to_string(i), std::move(best_[i].text));
    return out;
  }

 private:
  struct Best {
    bool set = false;
    std::size_t chars = 0;
    std::string text;
  };
  std::vector<Best> best_;
};

std::unexpected<std::string> fail(std::string_view what, int err) {
  return std::unexpected(fmt::format("{}: {}", what, os_error(err)));
}

}  // namespace

std::expected<WrittenResults, std::string> write_results(
    const std::vector<model::ResultLine>& rows, const fs::path& rows_file,
    const fs::path& index_file) {
  const fs::path folder = rows_file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Cannot create spill directory", ec.value());
  }
  // Another launch's sweep must see this one as alive from the first file on.
  hold_launch_lock(folder);

  const fs::path rows_tmp = tmp_sibling(rows_file);
  const fs::path index_tmp = tmp_sibling(index_file);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  util::UniqueFd rows_fd(::open(rows_tmp.c_str(), flags, 0644));
  if (!rows_fd) return fail(fmt::format("Cannot create {}", rows_tmp.string()), errno);
  BufferedFile rows_out(std::move(rows_fd), kRowsBuffer);
  util::UniqueFd index_fd(::open(index_tmp.c_str(), flags, 0644));
  if (!index_fd) {
    const int err = errno;
    std::error_code ec;
    fs::remove(rows_tmp, ec);
    return fail(fmt::format("Cannot create {}", index_tmp.string()), err);
  }
  BufferedFile index_out(std::move(index_fd), kIndexBuffer);

  // A failed write removes its temporaries; the current pair is untouched.
  struct TmpCleanup {
    const fs::path& a;
    const fs::path& b;
    bool armed = true;
    ~TmpCleanup() {
      if (!armed) return;
      std::error_code ec;
      fs::remove(a, ec);
      fs::remove(b, ec);
    }
  } cleanup{rows_tmp, index_tmp};

  CaptureMaxima maxima;
  std::uint64_t offset = 0;
  std::string record;
  record.reserve(128);
  for (const auto& row : rows) {
    unsigned char le[8];
    for (int b = 0; b < 8; ++b) le[b] = static_cast<unsigned char>(offset >> (8 * b));
    if (int err = index_out.write(reinterpret_cast<const char*>(le), 8)) return fail("Index write", err);
    record.clear();
    if (auto w = model::write_result_line(record, row); !w)
      return std::unexpected(fmt::format("JSON serialise: {}", w.error()));
    if (int err = rows_out.write(record.data(), record.size())) return fail("JSONL write", err);
    if (int err = rows_out.write("\n", 1)) return fail("JSONL write", err);
    offset += record.size() + 1;
    maxima.fold(row);
  }

  if (int err = rows_out.flush()) return fail("JSONL flush", err);
  if (int err = index_out.flush()) return fail("Index flush", err);
  if (int err = rows_out.sync()) return fail("JSONL fsync", err);
  if (int err = index_out.sync()) return fail("Index fsync", err);
  if (int err = rows_out.close()) return fail("JSONL fsync", err);
  if (int err = index_out.close()) return fail("Index fsync", err);

  if (::rename(rows_tmp.c_str(), rows_file.c_str()) != 0) {
    const int err = errno;
    return std::unexpected(fmt::format("rename({} -> {}): {}", rows_tmp.string(),
                                       rows_file.string(), os_error(err)));
  }
  if (::rename(index_tmp.c_str(), index_file.c_str()) != 0) {
    const int err = errno;
    return std::unexpected(fmt::format("rename({} -> {}): {}", index_tmp.string(),
                                       index_file.string(), os_error(err)));
  }
  cleanup.armed = false;

  WrittenResults out;
  out.handle = model::DiskResults{rows_file, index_file, std::nullopt, rows.size()};
  out.capture_max = maxima.take();
  return out;
}

}  // namespace regex_analysis::disk_results
