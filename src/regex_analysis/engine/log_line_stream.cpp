#include "regex_analysis/engine/log_line_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "file_model/buffer_manager.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace regex_analysis::executor {

namespace {
constexpr std::size_t kBlockBytes = 1 << 20;
}

LogLineStream::LogLineStream(TextBuffer& buffer)
    : buffer_(buffer),
      file_(dynamic_cast<file_model::buffer_manager::BufferManager*>(&buffer)),
      line_count_(buffer.metadata().line_count) {}

std::expected<void, std::string> LogLineStream::read(std::uint64_t start, std::uint64_t end, Lines& out) {
  end = std::min(end, line_count_);
  if (file_) return read_file(start, end, out);
  auto lines = buffer_.read_lines_direct(start, end);
  if (!lines) return std::unexpected(lines.error());
  out = std::move(*lines);
  return {};
}

std::expected<void, std::string> LogLineStream::ensure_open() {
  if (fd_) return {};
  fd_.reset(::open(file_->path().c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) return std::unexpected(fmt::format("Failed to open file: {}", util::os_error(errno)));
  ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  block_.resize(kBlockBytes);
  struct stat st {};
  file_size_ = ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return {};
}

std::expected<void, std::string> LogLineStream::read_window(std::uint64_t start, std::uint64_t end, Lines& out) {
  end = std::min(end, line_count_);
  if (!file_) return read(start, end, out);
  out.clear();
  if (end <= start) return {};
  if (auto o = ensure_open(); !o) return o;
  const auto& index = file_->line_index();
  const std::uint64_t from = index.offset(start);
  const std::uint64_t to = end < index.size() ? index.offset(end) : std::max(file_size_, index.offset(end - 1) + index.length(end - 1));
  if (to < from) return std::unexpected(fmt::format("Read error at line {}: {}", start, "line index does not fit the file"));
  raw_.resize(static_cast<std::size_t>(to - from));
  std::size_t got = 0;
  while (got < raw_.size()) {
    ssize_t r = ::pread(fd_.get(), raw_.data() + got, raw_.size() - got, static_cast<off_t>(from + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(fmt::format("Read error at line {}: {}", start, util::os_error(errno)));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  std::string_view rest(raw_.data(), got);
  for (std::uint64_t n = start; n < end && !rest.empty(); ++n) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    out.push_back({util::is_valid_utf8(line) ? std::string(line) : util::to_valid_utf8(line), n});
  }
  return {};
}

std::expected<bool, std::string> LogLineStream::fill() {
  if (pos_ > 0) {
    std::memmove(block_.data(), block_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  if (len_ == block_.size()) block_.resize(block_.size() * 2);
  for (;;) {
    ssize_t got = ::read(fd_.get(), block_.data() + len_, block_.size() - len_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(std::string(util::os_error(errno)));
    if (got == 0) {
      eof_ = true;
      return false;
    }
    len_ += static_cast<std::size_t>(got);
    return true;
  }
}

std::expected<void, std::string> LogLineStream::read_file(std::uint64_t start, std::uint64_t end, Lines& out) {
  std::size_t count = end > start ? static_cast<std::size_t>(end - start) : 0;
  if (count == 0) {
    out.clear();
    return {};
  }
  if (auto o = ensure_open(); !o) return o;
  if (start != next_line_) {
    if (::lseek(fd_.get(), static_cast<off_t>(file_->line_index().offset(start)), SEEK_SET) < 0) {
      next_line_ = UINT64_MAX;
      return std::unexpected(fmt::format("Seek error: {}", util::os_error(errno)));
    }
    pos_ = len_ = 0;
    eof_ = false;
  }
  next_line_ = UINT64_MAX;  // until this read completes
  if (out.size() < count) out.resize(count);
  std::size_t k = 0;
  for (; k < count; ++k) {
    const char* nl = nullptr;
    for (;;) {
      nl = static_cast<const char*>(std::memchr(block_.data() + pos_, '\n', len_ - pos_));
      if (nl || eof_) break;
      auto more = fill();
      if (!more) return std::unexpected(fmt::format("Read error at line {}: {}", start + k, more.error()));
    }
    if (!nl && pos_ == len_) break;  // the file ended early
    const std::size_t line_end = nl ? static_cast<std::size_t>(nl - block_.data()) : len_;
    std::size_t len = line_end - pos_;
    const char* p = block_.data() + pos_;
    while (len > 0 && (p[len - 1] == '\n' || p[len - 1] == '\r')) --len;
    std::string_view text(p, len);
    auto& line = out[k];
    if (util::is_valid_utf8(text)) line.text.assign(text);
    else line.text = util::to_valid_utf8(text);
    line.line_number = start + k;
    pos_ = nl ? line_end + 1 : len_;
  }
  out.resize(k);
  next_line_ = start + k;
  return {};
}

}  // namespace regex_analysis::executor
