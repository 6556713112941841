// Text written as a run of pieces, the items of a long list on all cores
// each part into a piece of its own, and joined once into one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/thread_pool.hpp"

namespace regex_analysis::charts {

class TextPieces {
 public:
  // The long lists' parts are written on `pool`; with none, one after
  // another on the caller.
  explicit TextPieces(util::thread_pool::ThreadPool* pool) : pool_(pool) {}

  // The piece being written at the end.
  std::string& tail() { return pieces_.back(); }

  // Writes `n` items separated by commas, write(out, i) appending item i.
  // A list of more than `part` items is cut into parts of about that many,
  // written on the pool's workers and the caller at once.
  void items(std::size_t n, std::size_t part, const std::function<void(std::string&, std::size_t)>& write);

  // The pieces in order as one buffer; the pieces are gone afterwards.
  std::vector<std::uint8_t> join();

 private:
  util::thread_pool::ThreadPool* pool_;
  std::vector<std::string> pieces_{1};
};

}  // namespace regex_analysis::charts
