// Pieces of text written in order or, for the parts of a long list, at once.
#include "regex_analysis/charts/text_pieces.hpp"

#include <algorithm>

#include "util/cpu_pool.hpp"
#include "util/run_parts.hpp"

namespace regex_analysis::charts {

void TextPieces::items(std::size_t n, std::size_t part,
                       const std::function<void(std::string&, std::size_t)>& write) {
  part = std::max<std::size_t>(part, 1);
  if (n <= part) {
    std::string& out = tail();
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.push_back(',');
      write(out, i);
    }
    return;
  }
  // A few parts per thread, so that a slow part holds no thread up for long.
  const std::size_t parts = std::min((n + part - 1) / part, util::thread_pool::part_threads() * 4);
  std::vector<std::string> written(parts);
  auto one = [&](std::size_t p) {
    const std::size_t lo = n * p / parts, hi = n * (p + 1) / parts;
    std::string& out = written[p];
    for (std::size_t i = lo; i < hi; ++i) {
      if (i) out.push_back(',');
      write(out, i);
    }
  };
  if (pool_)
    util::thread_pool::parallel_for(*pool_, parts, one);
  else
    for (std::size_t p = 0; p < parts; ++p) one(p);
  for (auto& w : written) pieces_.push_back(std::move(w));
  pieces_.emplace_back();
}

std::vector<std::uint8_t> TextPieces::join() {
  std::size_t total = 0;
  for (const auto& p : pieces_) total += p.size();
  // Appended into reserved room, the buffer is never zeroed first, and each
  // piece goes as soon as it is copied: the text is held about once.
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (auto& p : pieces_) {
    out.insert(out.end(), p.begin(), p.end());
    std::string().swap(p);
  }
  pieces_.assign(1, std::string());
  return out;
}

}  // namespace regex_analysis::charts
