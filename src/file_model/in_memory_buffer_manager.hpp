// The text buffer of a text held in memory (pasted text, captured command
// output): its lines, split once, under a label that stands in for the path.
// Lengths count characters; reads copy lines and never fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_model/buffer_trait.hpp"

namespace file_model::in_memory_buffer_manager {

using buffer_trait::FileMetadata;
using buffer_trait::Lines;

class InMemoryBufferManager : public buffer_trait::TextBuffer {
 public:
  static InMemoryBufferManager from_text(std::string file_id, std::string source_label, std::string_view text);

  FileMetadata metadata() const override;
  std::vector<std::uint16_t> line_lengths() const override;
  std::expected<Lines, std::string> get_lines(std::uint64_t start, std::uint64_t end) override {
    return read_lines_direct(start, end);
  }
  std::expected<Lines, std::string> read_lines_direct(std::uint64_t start, std::uint64_t end) override;
  // A reader that shares the lines.
  std::unique_ptr<source_reader::SourceReader> private_reader() const override;

  const std::vector<std::string>& lines() const { return *lines_; }
  const std::string& source_label() const { return source_label_; }

 private:
  std::string file_id_;
  std::string source_label_;
  // Shared with private readers, never changed after `from_text`.
  std::shared_ptr<const std::vector<std::string>> lines_ = std::make_shared<const std::vector<std::string>>();
  std::uint64_t text_size_ = 0;
  std::uint32_t max_line_length_ = 0;
};

// Unicode scalar values of a UTF-8 text.
std::uint64_t char_count(std::string_view s);

}  // namespace file_model::in_memory_buffer_manager
