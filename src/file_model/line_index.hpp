// The line index of a log file: where every line starts and how long it is.
// Entries are kept packed exactly as the sidecar cache stores them (u64
// offset, u32 length, little-endian, 12 bytes a line), so an index is
// written and loaded as one block and costs 12 bytes a line in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "file_model/packed_storage.hpp"

namespace file_model::line_index {

struct LineIndexEntry {
  std::uint64_t offset = 0;       // byte offset of the line's first byte
  std::uint64_t line_number = 0;  // the entry's position
  std::uint32_t length = 0;       // bytes without the line terminator; a line
                                  // of 4 GiB or more is recorded as 4 GiB − 1

  bool operator==(const LineIndexEntry&) const = default;
};

class LineIndex {
 public:
  static constexpr std::size_t kEntryBytes = 12;

  LineIndex() = default;
  LineIndex(LineIndex&&) noexcept = default;
  LineIndex& operator=(LineIndex&&) noexcept = default;

  // Entry i gets line number i and pair i; the maximum is taken as given.
  static LineIndex from_packed(std::span<const std::pair<std::uint64_t, std::uint32_t>> pairs,
                               std::uint32_t max_line_length);
  // Takes over a block of packed entries (a multiple of 12 bytes).
  static LineIndex from_storage(file_model::packed_storage::PackedStorage entries,
                                std::uint32_t max_line_length);

  std::uint64_t size() const { return entries_.size() / kEntryBytes; }
  bool empty() const { return entries_.size() == 0; }
  std::uint32_t max_line_length() const { return max_line_length_; }

  std::uint64_t offset(std::uint64_t i) const {
    std::uint64_t v;
    std::memcpy(&v, entries_.data() + i * kEntryBytes, 8);
    return v;
  }
  std::uint32_t length(std::uint64_t i) const {
    std::uint32_t v;
    std::memcpy(&v, entries_.data() + i * kEntryBytes + 8, 4);
    return v;
  }
  LineIndexEntry entry(std::uint64_t i) const { return {offset(i), i, length(i)}; }

  // The packed entries, byte for byte the entry block of a sidecar.
  std::span<const std::byte> packed_bytes() const { return entries_.bytes(); }
  // Bytes of memory the entries take.
  std::size_t memory_bytes() const { return entries_.capacity(); }

  // Appends entries one by one while a file is scanned.
  class Builder {
   public:
    void push(std::uint64_t offset, std::uint32_t length) {
      unsigned char rec[kEntryBytes];
      std::memcpy(rec, &offset, 8);
      std::memcpy(rec + 8, &length, 4);
      entries_.append(rec, kEntryBytes);
      if (length > max_) max_ = length;
    }
    std::uint64_t size() const { return entries_.size() / kEntryBytes; }
    std::uint32_t max_line_length() const { return max_; }
    LineIndex finish() &&;

   private:
    file_model::packed_storage::PackedStorage entries_;
    std::uint32_t max_ = 0;
  };

 private:
  file_model::packed_storage::PackedStorage entries_;
  std::uint32_t max_line_length_ = 0;
};

static_assert(std::endian::native == std::endian::little,
              "the packed index layout assumes a little-endian machine");

}  // namespace file_model::line_index
