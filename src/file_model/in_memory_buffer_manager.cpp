/*
 * Splits a text into lines once, in from_text, and serves reads from that one vector. The buffer
 * and its private readers hold it by shared pointer to const, so they can read side by side
 * without copying the whole text. Both read through copy_lines, which clamps ranges instead of
 * failing.
 */
#include "file_model/in_memory_buffer_manager.hpp"

#include <algorithm>
#include <cstring>

#include "util/utf8_chars.hpp"

namespace file_model::in_memory_buffer_manager {

namespace {

using Text = std::vector<std::string>;

Lines copy_lines(const Text& lines, std::uint64_t start, std::uint64_t end) {
  Lines out;
  std::uint64_t stop = std::min<std::uint64_t>(end, lines.size());
  if (stop <= start) return out;
  out.reserve(stop - start);
  for (std::uint64_t i = start; i < stop; ++i) out.push_back({lines[i], i});
  return out;
}

class MemorySourceReader final : public source_reader::SourceReader {
 public:
  explicit MemorySourceReader(std::shared_ptr<const Text> lines) : lines_(std::move(lines)) {}
  std::uint64_t line_count() const override { return lines_->size(); }
  std::expected<Lines, std::string> read_lines(std::uint64_t start, std::uint64_t end) override {
    return copy_lines(*lines_, start, end);
  }

 private:
  std::shared_ptr<const Text> lines_;
};

}  // namespace

std::uint64_t char_count(std::string_view s) { return util::utf8_char_count(s); }

InMemoryBufferManager InMemoryBufferManager::from_text(std::string file_id, std::string source_label,
                                                       std::string_view text) {
  InMemoryBufferManager b;
  b.file_id_ = std::move(file_id);
  b.source_label_ = std::move(source_label);
  b.text_size_ = text.size();
  auto lines = std::make_shared<Text>();
  std::uint64_t max_len = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    std::size_t line_end = end;
    // Drops one '\r', and only before a '\n' that was found: "a\r\r\n" keeps "a\r", and a '\r'
    // ending an unterminated last line stays.
    if (nl && line_end > pos && text[line_end - 1] == '\r') --line_end;
    std::string_view line = text.substr(pos, line_end - pos);
    max_len = std::max(max_len, char_count(line));
    lines->emplace_back(line);
    // A final '\n' ends its line and opens no further one: "a\nb\n" gives two lines, and an empty
    // text gives none.
    pos = nl ? end + 1 : text.size();
  }
  b.lines_ = std::move(lines);
  b.max_line_length_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_len, UINT32_MAX));
  return b;
}

FileMetadata InMemoryBufferManager::metadata() const {
  return {file_id_, lines_->size(), max_line_length_, text_size_, source_label_};
}

std::vector<std::uint16_t> InMemoryBufferManager::line_lengths() const {
  std::vector<std::uint16_t> out;
  out.reserve(lines_->size());
  // Clamped before the cast, which would otherwise turn a length of 65536 into 0.
  for (const auto& l : *lines_) out.push_back(static_cast<std::uint16_t>(std::min<std::uint64_t>(char_count(l), 65535)));
  return out;
}

std::expected<Lines, std::string> InMemoryBufferManager::read_lines_direct(std::uint64_t start, std::uint64_t end) {
  return copy_lines(*lines_, start, end);
}

std::unique_ptr<source_reader::SourceReader> InMemoryBufferManager::private_reader() const {
  // The reader takes its own share of the lines, so it stays usable after this buffer is gone.
  return std::make_unique<MemorySourceReader>(lines_);
}

}  // namespace file_model::in_memory_buffer_manager
