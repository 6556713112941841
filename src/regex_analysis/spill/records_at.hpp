// The records at chosen storage positions of a spill pair, for readers that
// take many of them in an order of their own on several threads at once:
// each record found by its index entry and read whole in one read where the
// next entry gives its length. A record that does not read cleanly is left
// to `read_rows`, which words its fault.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "regex_analysis/model/disk_results.hpp"
#include "util/unique_fd.hpp"

namespace regex_analysis::spill {

class RecordsAt {
 public:
  explicit RecordsAt(const model::DiskResults& spill);
  // Whether both files opened.
  bool is_open() const { return rows_.get() >= 0 && index_.get() >= 0; }

  // The text of the record at storage position `p` as `read_rows` reads
  // it (from its index offset to the next line feed, without the line
  // feed and the carriage returns before it), in `scratch`; nothing when
  // `read_rows` cannot read it (a read fault, bytes that are not UTF-8) or
  // passes over it as blank. A text that is no record is the caller's to
  // refuse. Safe to call from several threads, each with a scratch of its
  // own.
  std::optional<std::string_view> read(std::uint64_t p, std::string& scratch) const;

  // What one thread reads into.
  struct Scratch {
    std::string text, index, span;
  };

  // Gets the index of a position among those asked and its record's text
  // as `read` gives it; false stops the reading.
  using Visit = std::function<bool(std::size_t i, std::optional<std::string_view> text)>;

  // Calls `visit` for each of `positions` in order. Positions near one
  // another are read together: their index entries in one read, and the
  // records between the first and the last in another.
  void read_all(std::span<const std::uint64_t> positions, Scratch& scratch, const Visit& visit) const;

 private:
  util::UniqueFd rows_, index_;
  std::uint64_t rows_bytes_ = 0, index_bytes_ = 0;
};

}  // namespace regex_analysis::spill
